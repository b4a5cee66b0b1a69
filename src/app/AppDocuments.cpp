#include "app/App.h"

#include "app/AppDetail.h"
#include "app/DropWindow.h"
#include "app/FileTypes.h"
#include "app/PrefsWindow.h"
#include "app/VmException.h"
#include "app/VmInterimWorkplace.h"
#include "app/VmPublicIndexCheck.h"
#include "collection_window/ImportFolderWindow.h"
#include "collection_window/VmWorkplace.h"
#include "core/ProfileWindow.h"
#include "core/TraceWindow.h"
#include "core/VmLogManager.h"
#include "core/VmLogWindow.h"
#include "core/VmPrefKeys.h"
#include "core/VmSettingsAccess.h"
#include "core/VmTools.h"
#include "core/VmTracer.h"
#include "downloads/VmDownloadManager.h"
#include "model/VmPreferences.h"
#include "model/VmUrlManager.h"
#include "platform/VmBusyCursor.h"
#include "platform/VmDialogService.h"
#include "platform/VmTerminator.h"
#include "platform/VmUrlOpener.h"
#include "platform/VmWindowRegistry.h"
#include "widgets/MenuBar1.h"
#include "widgets/VmFileDialogs.h"
#include "widgets/VmPictures.h"

#include <QFileOpenEvent>
#include <QTabWidget>
#include <QTimer>

#include <any>
#include <functional>
#include <regex>
#include <typeinfo>
#include <variant>

using namespace VmAppDetail;

// ---------------------------------------------------------------------------------------------------------
// Documents

void App::RecordLastFile(const QFileInfo& file) {
    if (myPreferences) {
        myPreferences->SetProperty(VmPrefKey::kLastFile, VmValue(file.absoluteFilePath()));
    }
}

bool App::SaveTo(const QFileInfo& file) {
    VmWorkplace* workplace = GetLocalWorkplace();
    VmUrlManager* store = workplace ? workplace->GetURLManager() : nullptr;
    if (!store) {
        ShowMessage(QStringLiteral("Vorl konnte Ihre URLs leider nicht auf den Datenträger speichern."));
        return false;
    }
    // Writing a large collection holds the windows for a while.
    VmBusyCursor busy;
    // A failed save keeps the previous document as the current one and records nothing.
    const bool saved = store->SaveToFile(QFileInfo(file.absoluteFilePath()), true);
    if (saved) {
        myCurrentOpenFI = QFileInfo(file.absoluteFilePath());
        RecordLastFile(file);
    }
    workplace->UpdateAllViews();
    ScheduleMenuUpdate();
    return saved;
}

bool App::DoSaveFile() {
    if (myCurrentOpenFI) {
        return SaveTo(*myCurrentOpenFI);
    }
    const std::optional<QString> chosen = VmFileDialogs::Current().SaveFile(
        nullptr, QStringLiteral("MyURLs.tvr"), FileTypes::DialogFilter(QStringLiteral("application/Tovrin")));
    if (!chosen) {
        return false;
    }
    return SaveTo(QFileInfo(WithTovrinSuffix(*chosen)));
}

void App::DoLoadFile(const std::optional<QFileInfo>& file) {
    if (!GetLocalWorkplace()) {
        DefaultWorkplace();
    }
    VmWorkplace* workplace = GetLocalWorkplace();
    if (!workplace || !workplace->GetURLManager()) {
        ShowMessage(QStringLiteral("Sorry, Vorl failed to load the file due to some file related error."));
        return;
    }
    // The question and the file dialog run event loops of their own, in which the window may go.
    const QPointer<QWidget> window = workplace->Window();
    if (workplace->SaveIfDirty() || !window) {
        return;
    }
    std::optional<QFileInfo> document = file;
    if (!document) {
        // The dialog starts where the current document lies, as the user last worked there.
        const std::optional<QString> chosen = VmFileDialogs::Current().OpenFile(
            nullptr, FileTypes::DialogFilter(QStringLiteral("application/Tovrin")),
            myCurrentOpenFI ? myCurrentOpenFI->absolutePath() : QString());
        if (!chosen) {
            return;
        }
        document = QFileInfo(*chosen);
    }
    if (!window) {
        return;
    }
    // Reading a large document and showing it hold the windows for a while.
    VmBusyCursor busy;
    // The store reads into a new collection and replaces its own only when the whole document was read.
    VmUrlManager* store = workplace->GetURLManager();
    if (store && store->LoadFromFile(QFileInfo(document->absoluteFilePath()))) {
        myCurrentOpenFI = QFileInfo(document->absoluteFilePath());
        RecordLastFile(*document);
    }
    workplace->UpdateAllViews();
    ScheduleMenuUpdate();
}

bool App::NewCollection(bool withDefaultContent) {
    VmWorkplace* workplace = DefaultWorkplace();
    if (workplace->InitWorkplace(nullptr, QString(), withDefaultContent)) {
        myCurrentOpenFI.reset();
        if (VmWorkplace* local = GetLocalWorkplace()) {
            local->UpdateAllViews();
        }
        workplace->UpdateAllViews();
    }
    ScheduleMenuUpdate();
    return false;
}
