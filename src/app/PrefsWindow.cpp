#include "app/PrefsWindow.h"

#include "app/App.h"
#include "core/VmStandardEvent.h"
#include "core/VmTools.h"
#include "model/VmPreferences.h"
#include "platform/VmDialogService.h"
#include "ui_PrefsWindow.h"
#include "widgets/VmColorSwatch.h"
#include "widgets/VmFileDialogs.h"
#include "widgets/VmLayoutFont.h"
#include "widgets/VmTabPages.h"

#include <QFileInfo>
#include <QKeyEvent>

namespace {

const QString kStaticText10 = QStringLiteral(
    "Using the global Shift+Alt+Return hotkey, you can access Vorl features from virtually any "
    "application without switching to Vorl.\r\rUsage note: Copy some text in the clipboard using "
    "Ctrl+C and press the hotkeys.");

VmPreferences* Preferences() {
    App* app = App::Instance();
    return app ? app->GetPreferences() : nullptr;
}

} // namespace

PrefsWindow::PrefsWindow(QWidget* parent)
    : QDialog(parent)
    , myUi(std::make_unique<Ui::PrefsWindow>()) {
    myUi->setupUi(this);
    setObjectName(QStringLiteral("PrefsWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Movable modal: while it is open the user works in no other window of the program.
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(460, 324);
    myUi->StaticText10->setText(QString(kStaticText10).replace(u'\r', u'\n'));
    VmUseLayoutFont(this);
    VmPlaceTabPageControls(myUi->MainTabPanel);
    connect(myUi->BevelButton1, &QPushButton::clicked, this, &PrefsWindow::BevelButton1_Action);
    connect(myUi->MonitorBGColorCanvas, &VmColorSwatch::Clicked, this,
            [this] { PickColor(myUi->MonitorBGColorCanvas, QStringLiteral("Monitor Background")); });
    connect(myUi->MonitorINDColorCanvas, &VmColorSwatch::Clicked, this,
            [this] { PickColor(myUi->MonitorINDColorCanvas, QStringLiteral("Monitor Indicator")); });
    connect(myUi->PushButton1, &QPushButton::clicked, this, &PrefsWindow::PushButton1_Action);
    connect(myUi->PushButton2, &QPushButton::clicked, this, &PrefsWindow::PushButton2_Action);
    for (QWidget* field :
         {static_cast<QWidget*>(myUi->DLFolderField), static_cast<QWidget*>(myUi->ShareNameField),
          static_cast<QWidget*>(myUi->iDiskNameField)}) {
        field->installEventFilter(this);
    }
    Event_Open();
}

PrefsWindow::~PrefsWindow() = default;

void PrefsWindow::Event_Open() {
    VmTools::SetWindowPositionBasedOnPostfix(this, QStringLiteral("PRE"));
    LoadValuesFromDisc();
    myUi->ShareNameField->setEnabled(true);
    myOpened = true;
}

void PrefsWindow::LoadValuesFromDisc() {
    VmPreferences* preferences = Preferences();
    if (!preferences) {
        return;
    }
    preferences->Load();
    const auto text = [preferences](const char* key) {
        return preferences->GetProperty(QString::fromLatin1(key)).ToText();
    };
    const auto flag = [preferences](const char* key) {
        return preferences->GetProperty(QString::fromLatin1(key)).ToBoolean();
    };
    myUi->DLFolderField->setText(text("Tovrin_LocalFolder"));
    myUi->BandwithPopupMenu->setCurrentIndex(
        preferences->GetProperty(QStringLiteral("Tovrin_BandWithSelectValue")).ToInteger());
    myUi->SpokenCheckBox->setChecked(flag("Tovrin_SpokenFinishedNotification"));
    myUi->DateNamedCheckBox->setChecked(flag("Tovrin_UseDateNamedSubfolders"));
    myUi->AssistantCheckBox->setChecked(flag("Tovrin_ShowAssistant"));
    myUi->EnableHotkeyCheckBox->setChecked(flag("Vorl_HotKeyEnabledState"));
    myUi->DropBoxCheckBox->setChecked(flag("Tovrin_OpenDropBoxOnStart"));
    myUi->ShareNameField->setText(text("Tovrin_DefaultShareName"));
    myUi->iDiskNameField->setText(text("Tovrin_iDiskNameDefault"));
    // A text that is no number selects the first row.
    myUi->iDiskTypePopup->setCurrentIndex(int(VmLeadingNumber(text("Tovrin_iDiskType"))));
    if (myUi->iDiskTypePopup->currentIndex() < 0) {
        myUi->iDiskTypePopup->setCurrentIndex(0);
    }
    myUi->MonitorBGColorCanvas->SetFillColor(
        preferences->GetColorProperty(QStringLiteral("Tovrin_BackgroundColor")));
    myUi->MonitorINDColorCanvas->SetFillColor(
        preferences->GetColorProperty(QStringLiteral("Tovrin_BWIndicatorColor")));
}

void PrefsWindow::WriteValuesToDisc() {
    VmPreferences* preferences = Preferences();
    if (preferences) {
        const auto set = [preferences](const char* key, const VmValue& value) {
            preferences->SetProperty(QString::fromLatin1(key), value);
        };
        set("Tovrin_LocalFolder", myUi->DLFolderField->text());
        set("Tovrin_BandWithSelectValue", qint32(myUi->BandwithPopupMenu->currentIndex()));
        set("Tovrin_SpokenFinishedNotification", myUi->SpokenCheckBox->isChecked());
        set("Tovrin_UseDateNamedSubfolders", myUi->DateNamedCheckBox->isChecked());
        set("Tovrin_ShowAssistant", myUi->AssistantCheckBox->isChecked());
        set("Vorl_HotKeyEnabledState", myUi->EnableHotkeyCheckBox->isChecked());
        set("Tovrin_OpenDropBoxOnStart", myUi->DropBoxCheckBox->isChecked());
        set("Tovrin_DefaultShareName", myUi->ShareNameField->text());
        set("Tovrin_iDiskNameDefault", myUi->iDiskNameField->text());
        set("Tovrin_iDiskType", QString::number(std::max(0, myUi->iDiskTypePopup->currentIndex())));
        preferences->SetColorProperty(QStringLiteral("Tovrin_BackgroundColor"),
                                      myUi->MonitorBGColorCanvas->FillColor());
        preferences->SetColorProperty(QStringLiteral("Tovrin_BWIndicatorColor"),
                                      myUi->MonitorINDColorCanvas->FillColor());
    }
    if (App* app = App::Instance()) {
        app->SwitchHotKeyState();
    }
}

void PrefsWindow::BevelButton1_Action() {
    const std::optional<QString> folder = VmFileDialogs::Current().Folder(this, QString());
    if (!folder) {
        return;
    }
    const QFileInfo info(*folder);
    myUi->DLFolderField->setText(info.absoluteFilePath());
    if (!info.isWritable()) {
        VmDialogRequest request;
        request.icon = VmDialogIcon::Caution;
        request.message = QStringLiteral("You don't have enough rights to write to your local folder.\n\n"
                                         "Tovrin may have problems to save downloaded files.");
        request.actionCaption = QStringLiteral("OK");
        VmDialogService::Current().ShowModal(request);
    }
}

void PrefsWindow::PickColor(VmColorSwatch* swatch, const QString& prompt) {
    if (const std::optional<QColor> color =
            VmFileDialogs::Current().Color(this, swatch->FillColor(), prompt)) {
        swatch->SetFillColor(*color);
    }
}

void PrefsWindow::PushButton1_Action() {
    WriteValuesToDisc();
    close();
}

void PrefsWindow::PushButton2_Action() {
    close();
}

void PrefsWindow::keyPressEvent(QKeyEvent* event) {
    if (VmStandardEvent::HandleStandardEvent(this, event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool PrefsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* field = qobject_cast<QWidget*>(watched);
        field->update();
        if (VmStandardEvent::HandleStandardEvent(field, static_cast<QKeyEvent*>(event))) {
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void PrefsWindow::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    if (myOpened) {
        VmTools::SaveWindowPositionBasedOnPostfix(this, QStringLiteral("PRE"));
    }
}
