/*
 * Imports a folder's entries into a collection. DoImportFolder asks for the folder, picks the
 * local collection window or else the host's default one, and lists the entries. ImportChunk then
 * appends them in chunks of kChunk, each chunk on its own turn of the event loop, while the count
 * and bar advance. Finish ends each run, whether it succeeded or was abandoned: it emits Finished
 * and closes the window, which then deletes itself.
 */
#include "collection_window/ImportFolderWindow.h"

#include "collection_window/VmWorkplaceHost.h"
#include "collection_window/VmWorkplaceServices.h"
#include "collection_window/WorkplaceWindow.h"
#include "core/VmSharedWindow.h"
#include "widgets/VmFileDialogs.h"
#include "widgets/VmLayoutFont.h"

#include "ui_ImportFolderWindow.h"

#include <QDir>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {
// Items handed over between two turns of the event loop.
constexpr int kChunk = 200;
} // namespace

ImportFolderWindow::ImportFolderWindow()
    : myUi(std::make_unique<Ui::ImportFolderWindow>()) {
    myUi->setupUi(this);
    VmUseLayoutFont(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // The form's tools drop a lone blank; the count starts as one.
    myUi->CountField->setText(QStringLiteral(" "));
}

ImportFolderWindow::~ImportFolderWindow() = default;

ImportFolderWindow* ImportFolderWindow::Instance() {
    return VmSharedWindow<ImportFolderWindow>([] {
        auto* window = new ImportFolderWindow;
        window->show();
        return window;
    });
}

void ImportFolderWindow::DoImportFolder() {
    // A second request while a run is going only raises the window, so two runs never share
    // myItems.
    if (myRunning) {
        raise();
        return;
    }
    myRunning = true;
    const std::optional<QString> folder = VmFileDialogs::Current().Folder(nullptr, QStringLiteral("Import"));
    myTarget = VmWorkplaceServices::Current().LocalWorkplace();
    if (!myTarget)
        myTarget = VmWorkplaceHost::Current().DefaultWorkplace();
    if (!folder || !myTarget || !myTarget->GetURLManager()) {
        Finish();
        return;
    }
    // The entries are sorted by name; . and .. are left out, and hidden entries are not listed
    // because QDir::Hidden is not asked for.
    myItems = QDir(*folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    myDone = 0;
    const int total = int(myItems.size());
    myUi->CountField->setText(u"0/"_s + QString::number(total));
    myUi->MainProgressBar->setMaximum(total);
    myUi->MainProgressBar->setValue(0);
    myUi->MainProgressBar->repaint();
    myUi->CountField->repaint();
    // The first chunk waits for the event loop, so the reset count and bar appear before any work
    // starts.
    QTimer::singleShot(0, this, &ImportFolderWindow::ImportChunk);
}

void ImportFolderWindow::ImportChunk() {
    // The collection window may have gone while the import waited for its turn.
    if (!myTarget || !myTarget->GetURLManager()) {
        Finish();
        return;
    }
    VmUrlManager* store = myTarget->GetURLManager();
    const int total = int(myItems.size());
    // Example: with 450 items the chunks cover 0–199, 200–399 and 400–449, which takes three
    // turns.
    const int end = std::min(total, myDone + kChunk);
    QProgressBar* bar = myUi->MainProgressBar;
    for (; myDone < end; ++myDone) {
        store->AppendUrl(myItems.at(myDone));
        const int number = myDone + 1;
        myUi->CountField->setText(QString::number(number) + u'/' + QString::number(total));
        // Only every fifth item is painted at once; the others show with the next frame.
        bar->setUpdatesEnabled(false);
        bar->setValue(number);
        bar->setUpdatesEnabled(true);
        if (number % 5 == 0) {
            bar->repaint();
            myUi->CountField->repaint();
        }
    }
    if (myDone < total) {
        QTimer::singleShot(0, this, &ImportFolderWindow::ImportChunk);
        return;
    }
    // The collection view is refreshed once, after the last chunk, instead of after each item.
    myTarget->UpdateURLView();
    Finish();
}

void ImportFolderWindow::Finish() {
    myItems.clear();
    // myRunning is cleared before the signal, so a receiver could start another import.
    myRunning = false;
    Q_EMIT Finished();
    close();
}
