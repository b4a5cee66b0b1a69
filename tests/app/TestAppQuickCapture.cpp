#include "VmQuickCaptureFakes.h"
#include "support/VmAppTestMain.h"

#include "app/HotKeyWindow.h"
#include "app/VmAppQuickCapture.h"
#include "app/VmInstanceChannel.h"
#include "collection_window/VmWorkplace.h"
#include "core/VmWindowKinds.h"
#include "model/VmPreferences.h"
#include "widgets/MenuBar1.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

// Quick capture as the program wires it to the application object: the Services entry feeds the drop
// box's text path, the hot key follows the preference, and the hot-key window saves into the local
// collection. Runs under dbus-run-session.
class TestAppQuickCapture : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void servicesTextTakesTheDropPath_data();
    void servicesTextTakesTheDropPath();
    void hotKeyFollowsThePreferenceAndItsWindowSavesLocally();
    void servicesWithoutCollectionWindowAnswersFalse();
    // It ends the program: the last test.
    void quitLetsGoBeforeTheInstanceChannel();

private:
    static VmUrlManager* Store() { return App::Instance()->DefaultWorkplace()->GetURLManager(); }
    // The hot key's preference set, and the hot key switched as the program does once preferences are saved.
    static void SwitchHotKey(bool on) {
        App::Instance()->GetPreferences()->SetProperty(QStringLiteral("Vorl_HotKeyEnabledState"),
                                                       VmValue(on));
        App::Instance()->SwitchHotKeyState();
    }
    std::unique_ptr<VmScriptedDialogs> myDialogs;
};

void TestAppQuickCapture::initTestCase() {
    App* app = App::Instance();
    app->MakeDefaultView();
    VmAppQuickCapture::Install(*app);
    QSignalSpy opened(app, &App::Opened);
    app->Start();
    QVERIFY(opened.wait(5000));
}

void TestAppQuickCapture::init() {
    myDialogs = std::make_unique<VmScriptedDialogs>();
    Store()->ReInitClass();
    Store()->AppendUrl(QStringLiteral("http://known.example/"));
}

void TestAppQuickCapture::cleanup() {
    // Before the next test's dialogs install themselves.
    myDialogs.reset();
    delete HotKeyWindow::Existing();
}

void TestAppQuickCapture::servicesTextTakesTheDropPath_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("links");
    QTest::addColumn<QStringList>("messages");
    const QString performed = QStringLiteral("Service performed!");
    QTest::newRow("new") << QStringLiteral("http://services.example/") << 2 << QStringList{performed};
    QTest::newRow("known") << QStringLiteral("http://known.example/") << 1
                           << QStringList{QStringLiteral("URL or URLs not all added, since at least some are "
                                                         "already in the collection."),
                                          performed};
}

void TestAppQuickCapture::servicesTextTakesTheDropPath() {
    QFETCH(QString, text);
    QFETCH(int, links);
    QFETCH(QStringList, messages);
    QCOMPARE(VmCallServicesFromOutside(text).output, QStringLiteral("(true,)"));
    QTRY_COMPARE(myDialogs->Shown().size(), messages.size());
    for (qsizetype index = 0; index < messages.size(); ++index) {
        QCOMPARE(myDialogs->Shown().at(index).message, messages.at(index));
    }
    QCOMPARE(Store()->URLs().size(), links);
    QCOMPARE(Store()->URLs().constLast()->GetProperty(QStringLiteral("1")), text);
}

void TestAppQuickCapture::hotKeyFollowsThePreferenceAndItsWindowSavesLocally() {
    VmFakeHotKeySystem system;
    SwitchHotKey(true);
    QCOMPARE(system.myHeldKeys, 1);

    system.Press();
    HotKeyWindow* window = HotKeyWindow::Existing();
    QVERIFY(window);
    window->findChild<QLineEdit*>(QStringLiteral("URLField"))
        ->setText(QStringLiteral("http://hotkey.example/"));
    window->findChild<QPushButton*>(QStringLiteral("SaveToVorlBevel"))->click();
    QCOMPARE(Store()->URLs().size(), 2);
    QCOMPARE(Store()->URLs().constLast()->GetProperty(QStringLiteral("1")),
             QStringLiteral("http://hotkey.example/"));

    SwitchHotKey(false);
    QCOMPARE(system.myHeldKeys, 0);
    QVERIFY(myDialogs->Shown().isEmpty());
}

void TestAppQuickCapture::servicesWithoutCollectionWindowAnswersFalse() {
    // The drop box keeps the program running without its collection window (closing the last window quits,
    // and a program that quits gives its Services name away).
    App::Instance()->WindowDropbox_Action();
    QTRY_VERIFY(App::Instance()->IsWindowVisible(VmWindowKinds::kDropWindow));
    // Closing asks whether to save the changed collection: the script answers "don't save".
    myDialogs->ScriptAnswer(VmDialogButton::Alternate);
    App::Instance()->DefaultWorkplace()->Window()->close();
    QTRY_VERIFY(!App::Instance()->IsWindowVisible(VmWindowKinds::kWorkplaceWindow));
    const qsizetype shown = myDialogs->Shown().size();
    QCOMPARE(VmCallServicesFromOutside(QStringLiteral("http://services.example/")).output,
             QStringLiteral("(false,)"));
    QTest::qWait(50);
    QCOMPARE(myDialogs->Shown().size(), shown);
}

void TestAppQuickCapture::quitLetsGoBeforeTheInstanceChannel() {
    // The program as the user has it: the hot key on, the Services name held, the single-instance channel
    // taken.
    VmFakeHotKeySystem system;
    SwitchHotKey(true);
    QCOMPARE(system.myHeldKeys, 1);
    const QString servicesName = QStringLiteral("com.velmorat.Vorl");
    const auto servicesHeld = [&servicesName] {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(servicesName).value();
    };
    QVERIFY(servicesHeld());
    const QString channelName =
        QStringLiteral("vorl-ending-") + QString::number(QCoreApplication::applicationPid());
    VmInstanceChannel channel(channelName);
    QVERIFY(channel.Listen());
    App* app = App::Instance();
    app->SetInstanceChannel(&channel);
    // The last let-go before the channel's, added after quick capture's: what a copy started at that moment
    // would meet.
    QStringList metThen;
    app->AddLetGo([&] {
        VmInstanceChannel start(channelName);
        if (start.Listen()) {
            metThen << QStringLiteral("the channel free, so the start runs on its own");
        }
        if (system.myHeldKeys != 0) {
            metThen << QStringLiteral("the hot key still held");
        }
        if (servicesHeld()) {
            metThen << QStringLiteral("the Services name still held");
        }
    });
    // Quit, and "Don't save" for the collection's changes.
    VmTerminatorRecorder terminator;
    myDialogs->ScriptAnswer(VmDialogButton::Alternate);
    MenuBar1::Instance()->Choose(QStringLiteral("FileQuit"));
    QCOMPARE(terminator.QuitCodes(), QList<int>{0});
    QVERIFY2(metThen.isEmpty(), qPrintable(metThen.join(QStringLiteral("; "))));
    // Once the program has let go of everything, a start runs on its own.
    VmInstanceChannel later(channelName);
    QVERIFY(later.Listen());
}

VM_APP_TEST_MAIN(TestAppQuickCapture)
#include "TestAppQuickCapture.moc"
