#include "VmQuickCaptureFakes.h"
#include "support/VmAppTestMain.h"

#include "app/HotKeyWindow.h"
#include "app/VmAppQuickCapture.h"
#include "collection_window/VmWorkplace.h"
#include "core/VmWindowKinds.h"
#include "model/VmPreferences.h"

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

private:
    static VmUrlManager* Store() { return App::Instance()->DefaultWorkplace()->GetURLManager(); }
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
    App* app = App::Instance();
    app->GetPreferences()->SetProperty(QStringLiteral("Vorl_HotKeyEnabledState"), VmValue(true));
    app->SwitchHotKeyState();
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

    app->GetPreferences()->SetProperty(QStringLiteral("Vorl_HotKeyEnabledState"), VmValue(false));
    app->SwitchHotKeyState();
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

VM_APP_TEST_MAIN(TestAppQuickCapture)
#include "TestAppQuickCapture.moc"
