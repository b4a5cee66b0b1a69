#include "VmAppTestMain.h"
#include "VmPlistKeys.h"
#include "VmTinyHttpServer.h"
#include "app/DropWindow.h"
#include "app/VmInterimWorkplace.h"
#include "app/VmPublicIndexCheck.h"
#include "model/VmPreferences.h"
#include "model/VmUrlManager.h"
#include "support/VmScriptedDialogs.h"
#include "widgets/MenuBar1.h"

#include <QAction>
#include <QEventLoop>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

// The first start of the program with an empty configuration folder: the order of the start-up steps,
// the default preferences, the public-collections question, and the collection window's own opening work
// after the application's, even while the application's shows a modal box.
class TestAppStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void startOrder();
    void defaultsWrittenOnce();
    void removedKeyComesBackAlone();
    void publicCollectionsQuestion();
    void cleanupTestCase();

private:
    static QString PlistPath() {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QStringLiteral("/Tovrin.plist");
    }

    VmTinyHttpServer myServer;
    VmScriptedDialogs* myDialogs = nullptr;
    QStringList myOrder;
    QMap<QString, QString> myEntriesAtHotKey;
    QStringList myInternetWindows;
};

namespace {
// A collection window that notes when its own opening work runs.
class RecordingWorkplace : public VmInterimWorkplace {
public:
    explicit RecordingWorkplace(QStringList* order)
        : myOrder(order) {}
    void Event_Open() override {
        myOrder->append(App::Instance()->IsOpenDone() ? u"window-open"_qs : u"window-open-too-early"_qs);
        VmInterimWorkplace::Event_Open();
    }

private:
    QStringList* myOrder;
};
} // namespace

void TestAppStartup::initTestCase() {
    QVERIFY(!QFile::exists(PlistPath()));
    myServer.Answer(200, QByteArray("A collection\nsecond line\nhttp://127.0.0.1/a.tvr\n"));
    qputenv("VORL_MAKER_SERVER", myServer.BaseUrl().toUtf8());
    myDialogs = new VmScriptedDialogs;
    myDialogs->ScriptAnswer(VmDialogButton::Cancel);
    App* app = App::Instance();
    app->SetWorkplaceFactory([this] { return new RecordingWorkplace(&myOrder); });
    app->SetServicesListener([this, app] {
        // The managers and the defaults exist; the logo is composed after.
        const bool ready = app->GetLogManager() && app->GetPreferences() &&
                           PlistEntries(PlistPath()).contains(u"Tovrin_iDiskType"_qs);
        myOrder.append(!ready                    ? u"listener-too-early"_qs
                       : app->AppLogo().isNull() ? u"listener"_qs
                                                 : u"listener-after-logo"_qs);
    });
    app->SetHotKeySwitch([this, app] {
        myOrder.append(app->AppLogo().isNull() ? u"hotkey-before-logo"_qs : u"hotkey"_qs);
        myEntriesAtHotKey = PlistEntries(PlistPath());
    });
    app->RegisterWindow(u"AssistWindow"_qs, [this] {
        myOrder.append(App::Instance()->GetOpenFI() ? u"assistant-after-document"_qs : u"assistant"_qs);
        // The assistant stands in for a modal box: a nested event loop inside the application's Open event.
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
        return static_cast<QWidget*>(nullptr);
    });
    app->RegisterWindow(u"InternetTVRWindow"_qs, [this] {
        myInternetWindows.append(u"shown"_qs);
        return static_cast<QWidget*>(nullptr);
    });
    app->MakeDefaultView();
    QSignalSpy opened(app, &App::Opened);
    app->Start();
    QVERIFY(opened.wait(5000));
    QTRY_VERIFY(myOrder.contains(u"window-open"_qs));
}

void TestAppStartup::startOrder() {
    // Managers and defaults, then the Services listener, the logo and the hot key; the assistant after them;
    // the window's opening work after the application's Open event has finished, although the assistant
    // ran a nested event loop.
    QCOMPARE(myOrder, (QStringList{u"listener"_qs, u"hotkey"_qs, u"assistant"_qs, u"window-open"_qs}));
    App* app = App::Instance();
    QVERIFY(app->GetLogManager());
    QVERIFY(app->GetPreferences());
    QVERIFY(!app->GetOpenFI());
    QVERIFY(!DropWindow::Existing());
    // One local collection window with an empty collection.
    QVERIFY(app->GetLocalWorkplace());
    QCOMPARE(app->GetLocalURLManager()->GetNrOfURLs(), -1);
    QVERIFY(app->IsWindowVisible(7));
}

void TestAppStartup::defaultsWrittenOnce() {
    const QMap<QString, QString> expected{
        {u"Tovrin_LocalFolder"_qs, u"string:"_qs},
        {u"Tovrin_BandWithSelectValue"_qs, u"integer:3"_qs},
        {u"Tovrin_SearchType"_qs, u"integer:0"_qs},
        {u"Tovrin_SpokenFinishedNotification"_qs, u"false:"_qs},
        {u"Tovrin_UseDateNamedSubfolders"_qs, u"false:"_qs},
        {u"Tovrin_ShowAssistant"_qs, u"false:"_qs},
        {u"Vorl_HotKeyEnabledState"_qs, u"false:"_qs},
        {u"Tovrin_OpenDropBoxOnStart"_qs, u"false:"_qs},
        {u"Tovrin_DefaultShareName"_qs, u"string:My Vorl set"_qs},
        {u"Tovrin_iDiskNameDefault"_qs, u"string:AccountName"_qs},
        {u"Tovrin_BackgroundColor"_qs, u"string:255-255-255"_qs},
        {u"Tovrin_BWIndicatorColor"_qs, u"string:100-100-100"_qs},
        {u"Tovrin_iDiskType"_qs, u"string:0"_qs},
    };
    QCOMPARE(myEntriesAtHotKey, expected);
    // A second start registers the same defaults and writes nothing.
    QFile file(PlistPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    {
        VmPreferences secondStart;
        App::SetDefaultPreferences(secondStart);
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void TestAppStartup::removedKeyComesBackAlone() {
    VmPreferences* preferences = App::Instance()->GetPreferences();
    preferences->SetProperty(u"Tovrin_DefaultShareName"_qs, VmValue(u"Kitchen"_qs));
    const QMap<QString, QString> before = PlistEntries(PlistPath());
    // Remove one key from the file as another program would.
    QFile file(PlistPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    const qsizetype at = text.indexOf("<key>Tovrin_SearchType</key>");
    QVERIFY(at > 0);
    const qsizetype end = text.indexOf("</integer>", at) + qsizetype(strlen("</integer>"));
    text.remove(at, end - at);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    QVERIFY(!PlistEntries(PlistPath()).contains(u"Tovrin_SearchType"_qs));
    // The next start brings back that key alone, with its default.
    VmPreferences nextStart;
    App::SetDefaultPreferences(nextStart);
    QCOMPARE(PlistEntries(PlistPath()), before);
}

void TestAppStartup::publicCollectionsQuestion() {
    const QString question = u"New URL collections available. Would you like to see them now?"_qs;
    const QByteArray index("A collection\nsecond line\nhttp://127.0.0.1/a.tvr\n");
    VmPreferences* preferences = App::Instance()->GetPreferences();
    // The start asked once (answered Cancel) and stored the signature anyway.
    QTRY_COMPARE(myDialogs->CountWithMessage(question), 1);
    QCOMPARE(preferences->GetProperty(u"Tovrin_INetTVRSignature"_qs).ToText(),
             VmPublicIndexCheck::Signature(index));
    QVERIFY(myInternetWindows.isEmpty());
    // The same index again: no question.
    App::Instance()->CheckNewInternetTVRAvailable();
    QTRY_COMPARE(myServer.RequestLines().size(), 2);
    QTest::qWait(100);
    QCOMPARE(myDialogs->CountWithMessage(question), 1);
    // A changed index: one question; OK shows the public collections.
    const QByteArray changed("Another\nline\nhttp://127.0.0.1/b.tvr\n");
    myServer.Answer(200, changed);
    myDialogs->ScriptAnswer(VmDialogButton::Action);
    App::Instance()->CheckNewInternetTVRAvailable();
    QTRY_COMPARE(myDialogs->CountWithMessage(question), 2);
    QCOMPARE(myInternetWindows, QStringList{u"shown"_qs});
    QCOMPARE(preferences->GetProperty(u"Tovrin_INetTVRSignature"_qs).ToText(),
             VmPublicIndexCheck::Signature(changed));
    // No server: nothing is shown.
    qputenv("VORL_MAKER_SERVER", "http://127.0.0.1:9");
    App::Instance()->CheckNewInternetTVRAvailable();
    QTest::qWait(200);
    QCOMPARE(myDialogs->CountWithMessage(question), 2);
}

void TestAppStartup::cleanupTestCase() {
    delete myDialogs;
}

VM_APP_TEST_MAIN(TestAppStartup)
#include "TestAppStartup.moc"
