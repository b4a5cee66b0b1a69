/*
 * Checks VmHotKeyControl against VmFakeHotKeySystem. It covers how the preference turns the global
 * key on and off, that repeated switches neither register nor remove twice, that a press opens the
 * single quick-entry window, and how each failure is reported. VmHotKeyScene holds the control,
 * its settings and the scripted dialogs; each step is driven by scene.Switch or by the control's
 * SwitchHotKeyState, while VmFakeHotKeySystem counts what was added, removed and held. The last
 * test creates no VmFakeHotKeySystem, so the program's own system is tried on the offscreen
 * platform.
 */
#include "VmQuickCaptureFakes.h"

#include "app/HotKeyWindow.h"
#include "app/VmHotKeyControl.h"
#include "support/VmMemorySettings.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmTestPrograms.h"

#include <QTest>

namespace {

// The preference name the control reads; the data rows below set it to "False", leave it out, or
// provide no settings at all.
const QString kKey = QStringLiteral("Vorl_HotKeyEnabledState");

// Text shown when the listener or the hot key cannot be made; each data row appends its own short
// code to it.
const QString kLowLevel = QStringLiteral("Vorl discovered a general technical low-level problem, although "
                                         "some Vorl functionality might be reduced.\r\rYou might wish to "
                                         "report a problem report back to Velmorat.\r");
// Text shown when registration is refused, here through a nonzero registration error and also on
// the offscreen platform.
const QString kRefused = QStringLiteral(
    "Vorl failed to register the global hotkey. Thus, the hotkey functionality isn't available now.\r\rThis "
    "may be due to another application which uses the same hotkey or to a problem related to your system. "
    "\r\rIt might be useful to contact Velmorat, if this problem persists.");

} // namespace

// Switching the global hot key by preference on a fake desktop, and what a press does.
class TestHotKeyControl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void onRegistersShiftAltReturnOnceAndAPressShowsTheWindow();
    void offRemovesAndOnRegistersAgain();
    void offOrMissingPreferenceRegistersNothing_data();
    void offOrMissingPreferenceRegistersNothing();
    void failureTellsTheUserAndLeavesTheKeyOff_data();
    void failureTellsTheUserAndLeavesTheKeyOff();
    void withoutAnXServerRegistrationFails();
};

void TestHotKeyControl::cleanup() {
    // Each test then starts with no quick-entry window, which the press checks rely on.
    delete HotKeyWindow::Existing();
}

void TestHotKeyControl::onRegistersShiftAltReturnOnceAndAPressShowsTheWindow() {
    VmFakeHotKeySystem system;
    VmHotKeyScene scene;
    scene.Switch(true);
    QVERIFY(scene.control.IsRegistered());
    // Exactly one registration, of Shift+Alt+Return, and VmFakeHotKeySystem is listening for
    // presses.
    QCOMPARE(system.myAdded.size(), 1);
    QCOMPARE(system.myAdded.at(0).key, Qt::Key_Return);
    QCOMPARE(system.myAdded.at(0).modifiers, Qt::ShiftModifier | Qt::AltModifier);
    QVERIFY(system.myListening);

    // Saving the preferences again with the key on registers nothing more.
    scene.Switch(true);
    QCOMPARE(system.myAdded.size(), 1);
    // There is still one live hot key, so the second switch on was not counted twice.
    QCOMPARE(system.myLiveHotKeys, 1);

    QVERIFY(!HotKeyWindow::Existing());
    system.Press();
    QVERIFY(HotKeyWindow::Existing());
    // The first press creates the window and shows it.
    QVERIFY(HotKeyWindow::Existing()->isVisible());
    // A second press brings the same window back.
    HotKeyWindow* first = HotKeyWindow::Existing();
    system.Press();
    QCOMPARE(HotKeyWindow::Existing(), first);
    // Neither the switches nor the presses showed a dialog.
    QVERIFY(scene.dialogs.Shown().isEmpty());
}

void TestHotKeyControl::offRemovesAndOnRegistersAgain() {
    VmFakeHotKeySystem system;
    VmHotKeyScene scene;
    scene.Switch(true);

    scene.Switch(false);
    QVERIFY(!scene.control.IsRegistered());
    // Switching off removes the key once and leaves nothing held, live or listening, so the press
    // below opens nothing.
    QCOMPARE(system.myRemoveCount, 1);
    QCOMPARE(system.myHeldKeys, 0);
    QCOMPARE(system.myLiveHotKeys, 0);
    QVERIFY(!system.myListener);
    system.Press();
    QVERIFY(!HotKeyWindow::Existing());

    // Off again: nothing left to remove.
    scene.Switch(false);
    // A second switch off does not call remove again.
    QCOMPARE(system.myRemoveCount, 1);

    scene.Switch(true);
    QVERIFY(scene.control.IsRegistered());
    // Switching on again registers anew: the list of additions now has two entries, and one key is
    // held.
    QCOMPARE(system.myAdded.size(), 2);
    QCOMPARE(system.myHeldKeys, 1);
}

void TestHotKeyControl::offOrMissingPreferenceRegistersNothing_data() {
    QTest::addColumn<bool>("withStore");
    QTest::addColumn<QString>("value");
    QTest::newRow("off") << true << QStringLiteral("False");
    QTest::newRow("absent") << true << QString();
    QTest::newRow("no preference store") << false << QStringLiteral("True");
}

void TestHotKeyControl::offOrMissingPreferenceRegistersNothing() {
    QFETCH(bool, withStore);
    QFETCH(QString, value);
    VmFakeHotKeySystem system;
    // Only rows with withStore create the settings object, which lives until the test ends; the
    // "absent" row creates it without the key.
    std::unique_ptr<VmMemorySettings> settings;
    if (withStore) {
        settings = std::make_unique<VmMemorySettings>();
        if (!value.isNull()) {
            settings->SetText(kKey, value);
        }
    }
    VmHotKeyControl control;
    control.SwitchHotKeyState();
    QVERIFY(!control.IsRegistered());
    QVERIFY(system.myAdded.isEmpty());
    // In each row nothing is registered and no listener is made.
    QVERIFY(!system.myListener);
}

void TestHotKeyControl::failureTellsTheUserAndLeavesTheKeyOff_data() {
    QTest::addColumn<bool>("failListener");
    QTest::addColumn<bool>("failHotKey");
    QTest::addColumn<int>("registrationError");
    QTest::addColumn<QString>("message");
    QTest::newRow("no listener") << true << false << 0 << kLowLevel + QStringLiteral("(EV)");
    QTest::newRow("no hot key") << false << true << 0 << kLowLevel + QStringLiteral("(CHK)");
    // Here the listener and the hot key both succeed, but registration reports a nonzero error,
    // which brings the refusal text instead of the low-level one.
    QTest::newRow("key held elsewhere") << false << false << 10 << kRefused;
}

void TestHotKeyControl::failureTellsTheUserAndLeavesTheKeyOff() {
    QFETCH(bool, failListener);
    QFETCH(bool, failHotKey);
    QFETCH(int, registrationError);
    QFETCH(QString, message);
    VmFakeHotKeySystem system;
    system.myFailListener = failListener;
    system.myFailHotKey = failHotKey;
    system.myRegistrationError = registrationError;
    VmHotKeyScene scene;
    // The write count is taken before the switch, so the check below can show that a failure
    // writes nothing to the settings.
    const int writes = scene.settings.WriteCount();

    scene.control.SwitchHotKeyState();
    QCOMPARE(scene.dialogs.Shown().size(), 1);
    QCOMPARE(scene.dialogs.Shown().at(0).message, message);
    QVERIFY(!scene.control.IsRegistered());
    QVERIFY(!system.myListener);
    // After a failure no listener is left and no key is live.
    QCOMPARE(system.myLiveHotKeys, 0);
    // The preference keeps its value.
    QCOMPARE(scene.settings.GetText(kKey), QStringLiteral("True"));
    QCOMPARE(scene.settings.WriteCount(), writes);

    // Every further switch with the preference on tries again.
    scene.control.SwitchHotKeyState();
    QCOMPARE(scene.dialogs.Shown().size(), 2);
    // With every failure cleared, the next switch registers without a new dialog, so the count
    // stays at two.
    system.myFailListener = false;
    system.myFailHotKey = false;
    system.myRegistrationError = 0;
    scene.control.SwitchHotKeyState();
    QVERIFY(scene.control.IsRegistered());
    QCOMPARE(scene.dialogs.Shown().size(), 2);
}

void TestHotKeyControl::withoutAnXServerRegistrationFails() {
    // The program's own hot-key system on the offscreen platform: no X11 connection to grab on.
    VmHotKeyScene scene;
    scene.Switch(true);
    QVERIFY(!scene.control.IsRegistered());
    // Exactly one dialog appears, with the refusal text.
    QCOMPARE(scene.dialogs.Shown().size(), 1);
    QCOMPARE(scene.dialogs.Shown().at(0).message, kRefused);
}

VORL_TEST_MAIN(TestHotKeyControl)
#include "TestHotKeyControl.moc"
