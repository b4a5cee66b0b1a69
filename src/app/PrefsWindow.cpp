/*
 * Builds the modal preferences dialog. It fills the controls from the stored preferences when it
 * opens, and on Save it checks the two disk addresses, writes every control back, then has the
 * application reapply the hot key and the share name. The two disk kinds share one address field:
 * myShownDiskKind tells which kind the field shows, and ShowDiskAddress copies the field into
 * myDiskAddresses before it switches, so the array, not the field, holds the values that are
 * checked and written. Key presses in the text fields pass through an event filter to the standard
 * key handler, and the window position is saved only once opening has finished.
 */
#include "app/PrefsWindow.h"

#include "app/App.h"
#include "core/VmPrefKeys.h"
#include "core/VmStandardEvent.h"
#include "core/VmTools.h"
#include "model/VmPreferences.h"
#include "netdisk/VmWebDAV.h"
#include "platform/VmDialogService.h"
#include "ui_PrefsWindow.h"
#include "widgets/VmColorSwatch.h"
#include "widgets/VmFileDialogs.h"
#include "widgets/VmLayoutFont.h"
#include "widgets/VmTabPages.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QUrl>

namespace {

// Written with \r line breaks, which the constructor turns into \n before showing the text.
const QString kStaticText10 = QStringLiteral(
    "Using the global Shift+Alt+Return hotkey, you can access Vorl features from virtually any "
    "application without switching to Vorl.\r\rUsage note: Copy some text in the clipboard using "
    "Ctrl+C and press the hotkeys.");

// Null when there is no application object; the callers then skip the preference work.
VmPreferences* Preferences() {
    App* app = App::Instance();
    return app ? app->GetPreferences() : nullptr;
}

// The disk kinds in the popup's order: their address keys and default addresses.
const char* const kDiskAddressKeys[2] = {VmWebDAV::kIDiskURLKey, VmWebDAV::kMacNewsDiskURLKey};

// Kind 0 gets the first default, and any other value gets the second.
QString DefaultDiskAddress(int kind) {
    return kind == 0 ? VmWebDAV::DefaultIDiskURL() : VmWebDAV::DefaultMacNewsDiskURL();
}

bool IsDiskAddress(const QString& address) {
    // Checked as it will be used: with a disk name in its place.
    const QUrl url(QString(address).replace(QStringLiteral("{account}"), QStringLiteral("account")),
                   QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"));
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
    // The filter sees key presses before these fields do, so the standard keys are handled for the
    // field that has focus.
    for (QWidget* field :
         {static_cast<QWidget*>(myUi->DLFolderField), static_cast<QWidget*>(myUi->ShareNameField),
          static_cast<QWidget*>(myUi->iDiskNameField), static_cast<QWidget*>(myUi->iDiskURLField)}) {
        field->installEventFilter(this);
    }
    myUi->iDiskURLNote->setTextFormat(Qt::PlainText);
    // Switching kinds first saves the field's text for the kind that was shown, so an edit
    // survives a switch back and forth.
    connect(myUi->iDiskTypePopup, &QComboBox::currentIndexChanged, this, &PrefsWindow::ShowDiskAddress);
    // Runs after the connections are made, so selecting the stored disk kind already goes through
    // ShowDiskAddress.
    Event_Open();
}

PrefsWindow::~PrefsWindow() = default;

void PrefsWindow::Event_Open() {
    VmTools::SetWindowPositionBasedOnPostfix(this, QStringLiteral("PRE"));
    LoadValuesFromDisc();
    myUi->ShareNameField->setEnabled(true);
    // Set after loading, so moveEvent does not save positions while the dialog is being opened,
    // including the restore of the stored position.
    myOpened = true;
}

void PrefsWindow::LoadValuesFromDisc() {
    VmPreferences* preferences = Preferences();
    if (!preferences) {
        return;
    }
    // Read from disc at every opening, so the dialog starts from the stored values rather than
    // from older ones held in memory.
    preferences->Load();
    const auto text = [preferences](QLatin1StringView key) {
        return preferences->GetProperty(key).ToText();
    };
    const auto flag = [preferences](QLatin1StringView key) {
        return preferences->GetProperty(key).ToBoolean();
    };
    myUi->DLFolderField->setText(text(VmPrefKey::kLocalFolder));
    myUi->BandwithPopupMenu->setCurrentIndex(
        preferences->GetProperty(VmPrefKey::kBandWithSelectValue).ToInteger());
    myUi->SpokenCheckBox->setChecked(flag(VmPrefKey::kSpokenFinishedNotification));
    myUi->DateNamedCheckBox->setChecked(flag(VmPrefKey::kUseDateNamedSubfolders));
    myUi->AssistantCheckBox->setChecked(flag(VmPrefKey::kShowAssistant));
    myUi->EnableHotkeyCheckBox->setChecked(flag(VmPrefKey::kHotKeyEnabledState));
    myUi->DropBoxCheckBox->setChecked(flag(VmPrefKey::kOpenDropBoxOnStart));
    myUi->ShareNameField->setText(text(VmPrefKey::kDefaultShareName));
    myUi->iDiskNameField->setText(text(VmPrefKey::kIDiskNameDefault));
    // A text that is no number selects the first row.
    myUi->iDiskTypePopup->setCurrentIndex(int(VmLeadingNumber(text(VmPrefKey::kIDiskType))));
    // A stored number past the popup's rows can leave it with no current row (-1); kind 0 is
    // chosen then.
    if (myUi->iDiskTypePopup->currentIndex() < 0) {
        myUi->iDiskTypePopup->setCurrentIndex(0);
    }
    for (int kind = 0; kind < 2; ++kind) {
        const QString stored = text(QLatin1StringView(kDiskAddressKeys[kind]));
        // A blank stored address, or the stored "- not found - " text, is replaced by the built-in
        // default.
        myDiskAddresses[kind] = stored.trimmed().isEmpty() || stored == QStringLiteral("- not found - ")
                                    ? DefaultDiskAddress(kind)
                                    : stored;
    }
    // Selecting the popup row above already ran ShowDiskAddress while the array was still empty,
    // and the field then showed an empty text. With the shown kind reset, the next call does not
    // copy that stale text over the address just loaded.
    myShownDiskKind = -1;
    ShowDiskAddress(myUi->iDiskTypePopup->currentIndex());
    myUi->MonitorBGColorCanvas->SetFillColor(preferences->GetColorProperty(VmPrefKey::kBackgroundColor));
    myUi->MonitorINDColorCanvas->SetFillColor(preferences->GetColorProperty(VmPrefKey::kBWIndicatorColor));
}

void PrefsWindow::WriteValuesToDisc() {
    VmPreferences* preferences = Preferences();
    if (preferences) {
        const auto set = [preferences](QLatin1StringView key, const VmValue& value) {
            preferences->SetProperty(key, value);
        };
        set(VmPrefKey::kLocalFolder, myUi->DLFolderField->text());
        set(VmPrefKey::kBandWithSelectValue, qint32(myUi->BandwithPopupMenu->currentIndex()));
        set(VmPrefKey::kSpokenFinishedNotification, myUi->SpokenCheckBox->isChecked());
        set(VmPrefKey::kUseDateNamedSubfolders, myUi->DateNamedCheckBox->isChecked());
        set(VmPrefKey::kShowAssistant, myUi->AssistantCheckBox->isChecked());
        set(VmPrefKey::kHotKeyEnabledState, myUi->EnableHotkeyCheckBox->isChecked());
        set(VmPrefKey::kOpenDropBoxOnStart, myUi->DropBoxCheckBox->isChecked());
        set(VmPrefKey::kDefaultShareName, myUi->ShareNameField->text());
        set(VmPrefKey::kIDiskNameDefault, myUi->iDiskNameField->text());
        set(VmPrefKey::kIDiskType, QString::number(std::max(0, myUi->iDiskTypePopup->currentIndex())));
        // Copies the field into the array for the kind it shows, so the last edit is written even
        // when the popup was not switched after it.
        ShowDiskAddress(myShownDiskKind);
        for (int kind = 0; kind < 2; ++kind) {
            // The default is left unstored, so that a later change of it reaches the user; only an address
            // of the user's own is kept.
            const QString address = myDiskAddresses[kind].trimmed();
            const QString key = QLatin1StringView(kDiskAddressKeys[kind]);
            // The address is compared trimmed. Example: a typed default with a trailing space
            // still counts as the default and removes the key.
            if (address.isEmpty() || address == DefaultDiskAddress(kind))
                preferences->RemoveProperty(key);
            else
                preferences->SetProperty(key, VmValue(address));
        }
        preferences->SetColorProperty(VmPrefKey::kBackgroundColor, myUi->MonitorBGColorCanvas->FillColor());
        preferences->SetColorProperty(VmPrefKey::kBWIndicatorColor, myUi->MonitorINDColorCanvas->FillColor());
    }
    // Runs after every property is set, and runs even when there are no preferences.
    if (App* app = App::Instance()) {
        app->SwitchHotKeyState();
        app->ApplyShareName();
    }
}

void PrefsWindow::BevelButton1_Action() {
    const std::optional<QString> folder = VmFileDialogs::Current().Folder(this, QString());
    // A cancelled choice leaves the field unchanged.
    if (!folder) {
        return;
    }
    const QFileInfo info(*folder);
    myUi->DLFolderField->setText(info.absoluteFilePath());
    // The folder is kept even when it cannot be written to; the warning only informs the user.
    if (!info.isWritable()) {
        VmDialogRequest request;
        request.icon = VmDialogIcon::Caution;
        request.message = QStringLiteral("You don't have enough rights to write to your local folder.\n\n"
                                         "Vorl may have problems to save downloaded files.");
        request.actionCaption = QStringLiteral("OK");
        VmDialogService::Current().ShowModal(request);
    }
}

void PrefsWindow::PickColor(VmColorSwatch* swatch, const QString& prompt) {
    // A cancelled picker leaves the swatch color unchanged.
    if (const std::optional<QColor> color =
            VmFileDialogs::Current().Color(this, swatch->FillColor(), prompt)) {
        swatch->SetFillColor(*color);
    }
}

void PrefsWindow::ShowDiskAddress(int kind) {
    // Called with the kind it already shows, as InvalidDiskAddress and WriteValuesToDisc do, it
    // stores the field and loads the same text back. A kind outside 0 and 1, such as -1, only
    // stores.
    if (myShownDiskKind >= 0 && myShownDiskKind < 2) {
        myDiskAddresses[myShownDiskKind] = myUi->iDiskURLField->text();
    }
    if (kind < 0 || kind >= 2) {
        return;
    }
    myShownDiskKind = kind;
    myUi->iDiskURLField->setText(myDiskAddresses[kind]);
    // The placeholder shows the default while the field is empty, which is also what an empty
    // field saves as.
    myUi->iDiskURLField->setPlaceholderText(DefaultDiskAddress(kind));
    myUi->iDiskURLField->setToolTip(QStringLiteral("The address of this disk. Default: ") +
                                    DefaultDiskAddress(kind));
}

int PrefsWindow::InvalidDiskAddress() {
    // Brings the field's latest edit into the array before it is checked.
    ShowDiskAddress(myShownDiskKind);
    for (int kind = 0; kind < 2; ++kind) {
        const QString address = myDiskAddresses[kind].trimmed();
        // Blank addresses pass, because saving turns them into the default.
        if (!address.isEmpty() && !IsDiskAddress(address)) {
            return kind;
        }
    }
    return -1;
}

void PrefsWindow::PushButton1_Action() {
    // The disk is reached at the address as typed: one it cannot reach is not stored.
    if (const int kind = InvalidDiskAddress(); kind >= 0) {
        myUi->MainTabPanel->setCurrentWidget(myUi->InternetPage);
        // Selecting the bad kind swaps its address into the field; if that kind is already
        // selected, the field shows it already. Nothing is written and the dialog stays open.
        myUi->iDiskTypePopup->setCurrentIndex(kind);
        VmDialogRequest request;
        request.icon = VmDialogIcon::Caution;
        request.message = QStringLiteral("The disk address must be an http:// or https:// address.");
        request.explanation = QStringLiteral("\"{account}\" in it stands for the disk name.");
        request.actionCaption = QStringLiteral("OK");
        VmDialogService::Current().ShowModal(request);
        myUi->iDiskURLField->setFocus();
        return;
    }
    WriteValuesToDisc();
    close();
}

void PrefsWindow::PushButton2_Action() {
    close();
}

void PrefsWindow::keyPressEvent(QKeyEvent* event) {
    // Keys that the standard handler takes never reach QDialog's own key handling.
    if (VmStandardEvent::HandleStandardEvent(this, event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool PrefsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* field = qobject_cast<QWidget*>(watched);
        // Repaints the field before the key is handled.
        field->update();
        if (VmStandardEvent::HandleStandardEvent(field, static_cast<QKeyEvent*>(event))) {
            // Returning true stops the key here, so the field does not handle it a second time.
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
