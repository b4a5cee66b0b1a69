/*
 * Exercises PrefsWindow against the application's real preference store. initTestCase starts the
 * App and waits for it to open. Each test then either stores values and opens a dialog to read its
 * controls, or edits controls and presses a button and reads back the plist file in the writable
 * config location. Later functions rely on what earlier ones saved, so the declaration order
 * matters. cancelWritesNothing expects Attic and folderAndColourPickers expects /srv/files and
 * 10-20-30, all from saveWritesEveryValueWithItsType. Controls are found by object name, and
 * folder and colour choices come from scripted pickers.
 */
#include "VmPlistKeys.h"
#include "app/PrefsWindow.h"
#include "model/VmPreferences.h"
#include "netdisk/VmWebDAV.h"
#include "support/VmAppTestMain.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmScriptedPickers.h"
#include "widgets/VmColorSwatch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>

// The preferences dialog: what it loads into each control, what it writes back, and what Cancel keeps.
class TestPrefsWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void layout();
    void controlsWhereTheLayoutPutsThem_data();
    void controlsWhereTheLayoutPutsThem();
    void loadsTheStore();
    void iDiskTypeRows_data();
    void iDiskTypeRows();
    void saveWritesEveryValueWithItsType();
    void cancelWritesNothing();
    void diskAddressAtItsDefaultIsNotStored_data();
    void diskAddressAtItsDefaultIsNotStored();
    void folderAndColourPickers();

private:
    // The plist the store writes. Tests read it directly with PlistEntries to see each stored type
    // as well as its value.
    static QString PlistPath() {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QStringLiteral("/Tovrin.plist");
    }
    static VmPreferences* Store() { return App::Instance()->GetPreferences(); }
    // Looks a control up by object name among all the dialog's descendants; every name used in
    // this file must exist.
    template <typename T> static T* Control(PrefsWindow* dialog, const char* name) {
        T* control = dialog->findChild<T*>(QString::fromLatin1(name));
        Q_ASSERT(control);
        return control;
    }

    // Counts calls of the hot-key switch callback. Save should add one call and Cancel none.
    int myHotKeySwitches = 0;
};

void TestPrefsWindow::initTestCase() {
    App::Instance()->SetHotKeySwitch([this] { ++myHotKeySwitches; });
    App::Instance()->MakeDefaultView();
    QSignalSpy opened(App::Instance(), &App::Opened);
    App::Instance()->Start();
    QVERIFY(opened.wait(5000));
    // Reset after Start so that calls made during start-up are not counted.
    myHotKeySwitches = 0;
}

void TestPrefsWindow::layout() {
    PrefsWindow dialog;
    QCOMPARE(dialog.windowTitle(), u"Preferences..."_qs);
    QCOMPARE(dialog.size(), QSize(460, 324));
    auto* tabs = Control<QTabWidget>(&dialog, "MainTabPanel");
    QStringList captions;
    for (int index = 0; index < tabs->count(); ++index) {
        captions << tabs->tabText(index);
    }
    QCOMPARE(captions,
             (QStringList{u"&File"_qs, u"Appearance"_qs, u"Hotkey"_qs, u"Internet"_qs, u"Sharing"_qs}));
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(!Control<QCheckBox>(&dialog, "SharingAtAppStartCheckBox")->isEnabled());
    QVERIFY(Control<QLineEdit>(&dialog, "ShareNameField")->isEnabled());
    // Index 4 of the seven bandwidth choices. The trailing space in its caption is compared
    // exactly.
    QCOMPARE(Control<QComboBox>(&dialog, "BandwithPopupMenu")->itemText(4), u"1000 kbit "_qs);
    QCOMPARE(Control<QComboBox>(&dialog, "BandwithPopupMenu")->count(), 7);
    // PushButton1 acts as Save in later tests and PushButton2 as Cancel. Save is the default
    // button.
    QVERIFY(Control<QPushButton>(&dialog, "PushButton1")->isDefault());
    // Every control lies inside its page: nothing is clipped.
    for (int index = 0; index < tabs->count(); ++index) {
        tabs->setCurrentIndex(index);
        // Shown so that geometries are settled before they are measured.
        dialog.show();
        QWidget* page = tabs->widget(index);
        // Only direct children are checked. Their geometry is in page coordinates, so page->rect()
        // is the right frame.
        for (QWidget* control : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            QVERIFY2(page->rect().contains(control->geometry()), qPrintable(control->objectName()));
        }
    }
}

void TestPrefsWindow::controlsWhereTheLayoutPutsThem_data() {
    QTest::addColumn<QRect>("frame");
    // Window coordinates, whatever height the style gives the tab bar. The pop-ups and push buttons are
    // two and four pixels taller than drawn, the least that shows their captions whole.
    const auto row = [](const char* name, int left, int top, int width, int height) {
        QTest::newRow(name) << QRect(left, top, width, height);
    };
    row("MainTabPanel", 20, 14, 420, 259);
    row("StaticText1", 48, 50, 364, 20);
    row("DLFolderField", 67, 82, 266, 22);
    row("BevelButton1", 345, 82, 79, 22);
    row("DateNamedCheckBox", 67, 116, 313, 20);
    row("StaticText3", 48, 50, 194, 20);
    row("MonitorBGColorCanvas", 67, 82, 16, 16);
    row("StaticText4", 104, 82, 145, 20);
    row("MonitorINDColorCanvas", 261, 86, 16, 16);
    row("StaticText5", 289, 86, 129, 20);
    row("StaticText6", 48, 118, 194, 20);
    row("SpokenCheckBox", 67, 150, 351, 20);
    row("StaticText7", 48, 182, 194, 20);
    row("AssistantCheckBox", 67, 211, 332, 20);
    row("DropBoxCheckBox", 48, 243, 332, 20);
    row("EnableHotkeyCheckBox", 48, 50, 364, 40);
    row("StaticText10", 74, 98, 312, 142);
    row("StaticText9", 48, 50, 130, 20);
    row("iDiskTypePopup", 61, 82, 134, 22);
    row("iDiskNameField", 207, 81, 205, 22);
    // The disk address and its note stand under the disk name; the connection speed moves down for them.
    row("iDiskURLField", 61, 113, 351, 22);
    row("iDiskURLNote", 61, 137, 363, 16);
    row("StaticText2", 48, 165, 130, 20);
    row("BandwithPopupMenu", 71, 197, 341, 22);
    row("StaticText8", 48, 50, 339, 20);
    row("ShareNameField", 71, 82, 316, 22);
    row("SharingAtAppStartCheckBox", 48, 121, 339, 20);
    row("PushButton2", 253, 285, 87, 24);
    row("PushButton1", 352, 285, 87, 24);
}

void TestPrefsWindow::controlsWhereTheLayoutPutsThem() {
    QFETCH(QRect, frame);
    PrefsWindow dialog;
    dialog.show();
    QWidget* control = dialog.findChild<QWidget*>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(control);
    // mapTo converts the control's origin to dialog coordinates, so the offsets of the tab widget
    // and its pages are included.
    QCOMPARE(QRect(control->mapTo(&dialog, QPoint(0, 0)), control->size()), frame);
    // Every listed control must use a 12-pixel font.
    QCOMPARE(control->font().pixelSize(), 12);
}

void TestPrefsWindow::loadsTheStore() {
    Store()->SetProperty(u"Tovrin_LocalFolder"_qs, VmValue(u"/tmp/downloads"_qs));
    // The stored integer is used directly as the pop-up row, so 5 selects index 5.
    Store()->SetProperty(u"Tovrin_BandWithSelectValue"_qs, VmValue(qint32(5)));
    Store()->SetProperty(u"Tovrin_SpokenFinishedNotification"_qs, VmValue(true));
    Store()->SetProperty(u"Tovrin_ShowAssistant"_qs, VmValue(true));
    Store()->SetProperty(u"Tovrin_DefaultShareName"_qs, VmValue(u"Kitchen"_qs));
    Store()->SetColorProperty(u"Tovrin_BWIndicatorColor"_qs, QColor(1, 2, 3));
    PrefsWindow dialog;
    QCOMPARE(Control<QLineEdit>(&dialog, "DLFolderField")->text(), u"/tmp/downloads"_qs);
    QCOMPARE(Control<QComboBox>(&dialog, "BandwithPopupMenu")->currentIndex(), 5);
    QVERIFY(Control<QCheckBox>(&dialog, "SpokenCheckBox")->isChecked());
    QVERIFY(!Control<QCheckBox>(&dialog, "DateNamedCheckBox")->isChecked());
    QVERIFY(Control<QCheckBox>(&dialog, "AssistantCheckBox")->isChecked());
    QVERIFY(!Control<QCheckBox>(&dialog, "EnableHotkeyCheckBox")->isChecked());
    QCOMPARE(Control<QLineEdit>(&dialog, "ShareNameField")->text(), u"Kitchen"_qs);
    // The disk name AccountName and the white background swatch are values this test never stores.
    QCOMPARE(Control<QLineEdit>(&dialog, "iDiskNameField")->text(), u"AccountName"_qs);
    QCOMPARE(Control<VmColorSwatch>(&dialog, "MonitorBGColorCanvas")->FillColor(), QColor(255, 255, 255));
    QCOMPARE(Control<VmColorSwatch>(&dialog, "MonitorINDColorCanvas")->FillColor(), QColor(1, 2, 3));
}

void TestPrefsWindow::iDiskTypeRows_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("row");
    // The type is stored as text and read as a row number. Text that is not a number falls back to
    // row 0.
    QTest::newRow("apple") << u"0"_qs << 0;
    QTest::newRow("macnews") << u"1"_qs << 1;
    QTest::newRow("no number") << u"abc"_qs << 0;
}

void TestPrefsWindow::iDiskTypeRows() {
    QFETCH(QString, stored);
    QFETCH(int, row);
    Store()->SetProperty(u"Tovrin_iDiskType"_qs, VmValue(stored));
    PrefsWindow dialog;
    QCOMPARE(Control<QComboBox>(&dialog, "iDiskTypePopup")->currentIndex(), row);
    QCOMPARE(Control<QComboBox>(&dialog, "iDiskTypePopup")->currentText(),
             row == 0 ? u"Apple iDisk"_qs : u"MacNewsPLUS Disk"_qs);
}

void TestPrefsWindow::saveWritesEveryValueWithItsType() {
    // Created on the heap because pressing Save or Cancel may close and delete it;
    // cancelWritesNothing waits for exactly that destruction.
    auto* dialog = new PrefsWindow;
    dialog->show();
    Control<QLineEdit>(dialog, "DLFolderField")->setText(u"/srv/files"_qs);
    Control<QComboBox>(dialog, "BandwithPopupMenu")->setCurrentIndex(2);
    Control<QCheckBox>(dialog, "SpokenCheckBox")->setChecked(false);
    Control<QCheckBox>(dialog, "DateNamedCheckBox")->setChecked(true);
    Control<QCheckBox>(dialog, "AssistantCheckBox")->setChecked(false);
    Control<QCheckBox>(dialog, "EnableHotkeyCheckBox")->setChecked(true);
    Control<QCheckBox>(dialog, "DropBoxCheckBox")->setChecked(true);
    Control<QLineEdit>(dialog, "ShareNameField")->setText(u"Attic"_qs);
    Control<QLineEdit>(dialog, "iDiskNameField")->setText(u"jane"_qs);
    Control<QComboBox>(dialog, "iDiskTypePopup")->setCurrentIndex(1);
    Control<VmColorSwatch>(dialog, "MonitorBGColorCanvas")->SetFillColor(QColor(10, 20, 30));
    const int switches = myHotKeySwitches;
    QTest::mouseClick(Control<QPushButton>(dialog, "PushButton1"), Qt::LeftButton);
    QCOMPARE(myHotKeySwitches, switches + 1);
    // Each entry reads as type:value, so each check confirms both the type written and the value.
    // Booleans have an empty value part.
    const QMap<QString, QString> entries = PlistEntries(PlistPath());
    QCOMPARE(entries.value(u"Tovrin_LocalFolder"_qs), u"string:/srv/files"_qs);
    QCOMPARE(entries.value(u"Tovrin_BandWithSelectValue"_qs), u"integer:2"_qs);
    QCOMPARE(entries.value(u"Tovrin_SpokenFinishedNotification"_qs), u"false:"_qs);
    QCOMPARE(entries.value(u"Tovrin_UseDateNamedSubfolders"_qs), u"true:"_qs);
    QCOMPARE(entries.value(u"Tovrin_ShowAssistant"_qs), u"false:"_qs);
    QCOMPARE(entries.value(u"Vorl_HotKeyEnabledState"_qs), u"true:"_qs);
    QCOMPARE(entries.value(u"Tovrin_OpenDropBoxOnStart"_qs), u"true:"_qs);
    QCOMPARE(entries.value(u"Tovrin_DefaultShareName"_qs), u"string:Attic"_qs);
    QCOMPARE(entries.value(u"Tovrin_iDiskNameDefault"_qs), u"string:jane"_qs);
    QCOMPARE(entries.value(u"Tovrin_iDiskType"_qs), u"string:1"_qs);
    // Colours are stored as red, green and blue joined by hyphens, so 10, 20, 30 becomes 10-20-30.
    // The indicator colour stored in loadsTheStore is written back unchanged as 1-2-3.
    QCOMPARE(entries.value(u"Tovrin_BackgroundColor"_qs), u"string:10-20-30"_qs);
    QCOMPARE(entries.value(u"Tovrin_BWIndicatorColor"_qs), u"string:1-2-3"_qs);
}

void TestPrefsWindow::cancelWritesNothing() {
    QFile file(PlistPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file's bytes are kept to show that neither Cancel nor Escape rewrites the file at all.
    const QByteArray before = file.readAll();
    file.close();
    const int switches = myHotKeySwitches;
    // Both the Cancel button and the Escape key must close and destroy the dialog without saving.
    for (const bool byKey : {false, true}) {
        auto* dialog = new PrefsWindow;
        dialog->show();
        Control<QLineEdit>(dialog, "ShareNameField")->setText(u"Cellar"_qs);
        Control<QCheckBox>(dialog, "EnableHotkeyCheckBox")->setChecked(false);
        QSignalSpy destroyed(dialog, &QObject::destroyed);
        if (byKey) {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else {
            QTest::mouseClick(Control<QPushButton>(dialog, "PushButton2"), Qt::LeftButton);
        }
        QTRY_COMPARE(destroyed.count(), 1);
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QCOMPARE(myHotKeySwitches, switches);
    // A new dialog shows what is stored.
    PrefsWindow again;
    // Attic is the name saved by the earlier Save, not the Cellar typed before cancelling.
    QCOMPARE(Control<QLineEdit>(&again, "ShareNameField")->text(), u"Attic"_qs);
}

void TestPrefsWindow::diskAddressAtItsDefaultIsNotStored_data() {
    QTest::addColumn<QString>("stored"); // empty: nothing stored
    QTest::addColumn<QString>("typed");  // "-": the field is left as it opened
    QTest::addColumn<QString>("kept");   // empty: nothing stored after Save
    // An address of the user's own. Its content matters only in differing from the built-in
    // default.
    const QString own = u"https://dav.example/{account}/"_qs;
    const QString builtIn = VmWebDAV::DefaultIDiskURL();
    QTest::newRow("default shown, nothing stored") << QString() << u"-"_qs << QString();
    QTest::newRow("default stored by an earlier save") << builtIn << u"-"_qs << QString();
    QTest::newRow("own address typed") << QString() << own << own;
    QTest::newRow("own address kept") << own << u"-"_qs << own;
    // Typing the default exactly counts as using the default, so the stored own address is
    // removed.
    QTest::newRow("own address set back to the default") << own << builtIn << QString();
    // An emptied field also leaves nothing stored, and the next dialog falls back to the default.
    QTest::newRow("own address emptied") << own << QString() << QString();
}

// A disk address field that shows the default leaves the preference unstored, so that a later change of the
// default reaches the user; an address of the user's own is stored.
void TestPrefsWindow::diskAddressAtItsDefaultIsNotStored() {
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    const QString key = QString::fromLatin1(VmWebDAV::kIDiskURLKey);
    const QString otherKey = QString::fromLatin1(VmWebDAV::kMacNewsDiskURLKey);
    // The other disk type's key is removed first, so the check below shows that Save does not
    // write it while row 0 is selected.
    Store()->RemoveProperty(otherKey);
    if (stored.isEmpty()) {
        Store()->RemoveProperty(key);
    } else {
        Store()->SetProperty(key, VmValue(stored));
    }
    Store()->SetProperty(u"Tovrin_iDiskType"_qs, VmValue(u"0"_qs));
    auto* dialog = new PrefsWindow;
    dialog->show();
    auto* tabs = Control<QTabWidget>(dialog, "MainTabPanel");
    // The Internet page is made current so the address field is visible and can take focus and
    // keys.
    tabs->setCurrentWidget(Control<QWidget>(dialog, "InternetPage"));
    auto* address = Control<QLineEdit>(dialog, "iDiskURLField");
    QCOMPARE(address->text(), stored.isEmpty() ? VmWebDAV::DefaultIDiskURL() : stored);
    if (typed != u"-"_qs) {
        address->setFocus();
        // Ctrl+A selects all and Delete clears, so typed replaces the whole text. For the emptied
        // row nothing is typed after clearing.
        QTest::keyClick(address, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(address, Qt::Key_Delete);
        QTest::keyClicks(address, typed);
    }
    QTest::mouseClick(Control<QPushButton>(dialog, "PushButton1"), Qt::LeftButton);
    const QMap<QString, QString> entries = PlistEntries(PlistPath());
    // value() returns an empty QString for an absent key, which is what an empty kept expects.
    QCOMPARE(entries.value(key), kept.isEmpty() ? QString() : u"string:"_qs + kept);
    QVERIFY(!entries.contains(otherKey));
    // The next dialog shows the address in use.
    PrefsWindow again;
    QCOMPARE(Control<QLineEdit>(&again, "iDiskURLField")->text(),
             kept.isEmpty() ? VmWebDAV::DefaultIDiskURL() : kept);
}

void TestPrefsWindow::folderAndColourPickers() {
    // The scripted pickers hand back the folder and the colour queued with ScriptFile and
    // ScriptColor.
    VmScriptedPickers pickers;
    VmScriptedDialogs dialogs;
    QTemporaryDir folder;
    PrefsWindow dialog;
    pickers.ScriptFile(folder.path());
    QTest::mouseClick(Control<QPushButton>(&dialog, "BevelButton1"), Qt::LeftButton);
    QCOMPARE(Control<QLineEdit>(&dialog, "DLFolderField")->text(),
             QFileInfo(folder.path()).absoluteFilePath());
    QCOMPARE(dialogs.Shown().size(), 0);
    // Cancel leaves the field.
    QTest::mouseClick(Control<QPushButton>(&dialog, "BevelButton1"), Qt::LeftButton);
    QCOMPARE(Control<QLineEdit>(&dialog, "DLFolderField")->text(),
             QFileInfo(folder.path()).absoluteFilePath());
    // Nothing is stored before Save.
    QCOMPARE(Store()->GetProperty(u"Tovrin_LocalFolder"_qs).ToText(), u"/srv/files"_qs);
    pickers.ScriptColor(QColor(9, 8, 7));
    QTest::mouseClick(Control<VmColorSwatch>(&dialog, "MonitorINDColorCanvas"), Qt::LeftButton);
    QCOMPARE(Control<VmColorSwatch>(&dialog, "MonitorINDColorCanvas")->FillColor(), QColor(9, 8, 7));
    // No colour is queued for this click, so the background swatch keeps the 10, 20, 30 saved
    // earlier.
    QTest::mouseClick(Control<VmColorSwatch>(&dialog, "MonitorBGColorCanvas"), Qt::LeftButton);
    QCOMPARE(Control<VmColorSwatch>(&dialog, "MonitorBGColorCanvas")->FillColor(), QColor(10, 20, 30));
    // Requests 0 and 1 are the two folder requests, so the colour requests follow at 2 and 3 with
    // their prompts.
    QCOMPARE(pickers.Requests().at(2).prompt, u"Monitor Indicator"_qs);
    QCOMPARE(pickers.Requests().at(3).prompt, u"Monitor Background"_qs);
}

VM_APP_TEST_MAIN(TestPrefsWindow)
#include "TestPrefsWindow.moc"
