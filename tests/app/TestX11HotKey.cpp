#include "VmQuickCaptureFakes.h"

#include "app/HotKeyWindow.h"
#include "platform/VmX11HotKey.h"
#include "support/VmTestPrograms.h"
#include "support/VmTestSupport.h"
#include "support/VmX11TestTools.h"

#include <QTest>

#include <xcb/xcb.h>

namespace {

// Keys typed from outside the program, as the user would type them in another application.
void Type(const QString& keys) {
    QVERIFY2(VmX11TestTools::XDo({QStringLiteral("key"), keys}, VmTestSupport::kWindowSystemWait),
             qPrintable(QStringLiteral("xdotool key %1 failed or did not end").arg(keys)));
}

} // namespace

// The hot key on a real X server (the wrapper starts a private Xvfb).
class TestX11HotKey : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void pressFromAnotherProgramShowsTheWindow();
    void keyHeldByAnotherProgramFailsRegistration();
};

void TestX11HotKey::initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

void TestX11HotKey::cleanup() {
    delete HotKeyWindow::Existing();
}

void TestX11HotKey::pressFromAnotherProgramShowsTheWindow() {
    VmHotKeyScene scene;
    scene.Switch(true);
    QVERIFY(scene.control.IsRegistered());
    QVERIFY(scene.dialogs.Shown().isEmpty());

    Type(QStringLiteral("shift+alt+Return"));
    QTRY_VERIFY_WITH_TIMEOUT(HotKeyWindow::Existing() && HotKeyWindow::Existing()->isVisible(),
                             VmTestSupport::kWindowSystemWait);
    delete HotKeyWindow::Existing();

    // With Caps Lock or Num Lock on the key still arrives.
    for (const QString& lock : {QStringLiteral("Caps_Lock"), QStringLiteral("Num_Lock")}) {
        Type(lock);
        Type(QStringLiteral("shift+alt+Return"));
        Type(lock);
        QTRY_VERIFY2_WITH_TIMEOUT(HotKeyWindow::Existing(), qPrintable(lock),
                                  VmTestSupport::kWindowSystemWait);
        delete HotKeyWindow::Existing();
    }

    scene.Switch(false);
    Type(QStringLiteral("shift+alt+Return"));
    QTest::qWait(300);
    QVERIFY(!HotKeyWindow::Existing());
}

void TestX11HotKey::keyHeldByAnotherProgramFailsRegistration() {
    // Another X client holds Shift+Alt+Return.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    QVERIFY(!xcb_connection_has_error(other));
    auto holder = std::make_unique<VmX11GlobalHotKey>(other);
    holder->AddKey(Qt::Key_Return, Qt::ShiftModifier | Qt::AltModifier);
    QCOMPARE(holder->LastError(), 0);

    VmHotKeyScene scene;
    scene.Switch(true);
    QVERIFY(!scene.control.IsRegistered());
    QCOMPARE(scene.dialogs.Shown().size(), 1);
    QVERIFY(scene.dialogs.Shown().at(0).message.startsWith(
        QStringLiteral("Vorl failed to register the global hotkey. Thus, the hotkey functionality isn't "
                       "available now.\r\r")));

    // Once the other program lets go, the next switch gets the key.
    holder.reset();
    xcb_disconnect(other);
    scene.Switch(true);
    QVERIFY(scene.control.IsRegistered());
    Type(QStringLiteral("shift+alt+Return"));
    QTRY_VERIFY_WITH_TIMEOUT(HotKeyWindow::Existing(), VmTestSupport::kWindowSystemWait);
}

VORL_TEST_MAIN(TestX11HotKey)
#include "TestX11HotKey.moc"
