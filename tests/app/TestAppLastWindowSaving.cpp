#include "app/App.h"
#include "collection_window/WorkplaceWindow.h"
#include "model/VmPreferences.h"
#include "model/VmUrlManager.h"
#include "netdisk/SaveToIDiskWindow.h"
#include "netdisk/VmWebDAV.h"
#include "support/VmAppTestMain.h"
#include "support/VmDiskPasswordAnswerer.h"
#include "support/VmModalAnswer.h"
#include "support/VmPlatformRecorders.h"
#include "support/VmScriptedDav.h"
#include "support/VmScriptedHttpServer.h"
#include "widgets/MenuBar1.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>

using namespace Qt::StringLiterals;

// The network disk's Save window as the program's last window, closed by its close box while its upload
// waits on the server: that close is Quit, so Quit's question about the save comes first (the real message
// box). The desktop session ending while the question is up asks for the same quit once more: the question
// answers for both and is asked once. "Continue Saving" keeps the program, the window and the save, which
// then lands; "Stop Saving" lets the window close and ends the program once, after the server has answered
// the stopped upload. The last row ends the program.
class TestAppLastWindowSaving : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void sessionEndingWhileTheLastWindowAsks_data();
    void sessionEndingWhileTheLastWindowAsks();

private:
    VmScriptedHttpServer myServer;
    // The disk's password, typed when the mount asks for it.
    VmDiskPasswordAnswerer myPassword{u"s3cret"_s};
    QTemporaryDir myFolder;
};

void TestAppLastWindowSaving::initTestCase() {
    App& app = *App::Instance();
    QVERIFY(VmStartWithNetDisk(app));
    app.GetPreferences()->SetProperty(u"Tovrin_iDiskType"_s, VmValue(u"1"_s));
    app.GetPreferences()->SetProperty(u"Tovrin_iDiskNameDefault"_s, VmValue(VmScriptedDav::Account()));
    app.GetPreferences()->SetProperty(QString::fromLatin1(VmWebDAV::kMacNewsDiskURLKey),
                                      VmValue(VmScriptedDav::AddressPattern(myServer)));
    VmScriptedDav::Serve(myServer, {u"Listed.tvr"_s});
}

void TestAppLastWindowSaving::sessionEndingWhileTheLastWindowAsks_data() {
    QTest::addColumn<QString>("answer");
    QTest::newRow("Continue Saving") << u"Continue Saving"_s;
    QTest::newRow("Stop Saving") << u"Stop Saving"_s;
}

void TestAppLastWindowSaving::sessionEndingWhileTheLastWindowAsks() {
    QFETCH(QString, answer);
    App& app = *App::Instance();
    // The collection window with a saved document, which it closes without a question of its own.
    const QPointer<QWidget> collection = app.DefaultWorkplace()->Window();
    collection->show();
    const QString document = myFolder.filePath(u"current.tvr"_s);
    QVERIFY(app.GetLocalURLManager()->SaveToFile(QFileInfo(document), true));
    app.SetCurrentOpenFI(QFileInfo(document));
    myServer.SetAnswer("PROPFIND " + VmScriptedDav::DocumentPath(u"Mine.tvr"_s),
                       VmScriptedDav::Stored(u"Mine.tvr"_s, QFileInfo(document).size()));
    myServer.SetAnswer("PUT *", VmScriptedHttpServer::Held());
    MenuBar1::Instance()->Choose(u"SaveToIDiscMenu"_s);
    const QPointer<SaveToIDiskWindow> window = SaveToIDiskWindow::Instance();
    window->findChild<QLineEdit*>(u"SaveAsNameField"_s)->setText(u"Mine"_s);
    QTest::mouseClick(window->findChild<QPushButton*>(u"SaveButton"_s), Qt::LeftButton);
    QTRY_COMPARE(myServer.HeldCount(), 1);
    collection->windowHandle()->close();
    QTRY_VERIFY(!collection || !collection->isVisible());
    const qsizetype before = myServer.RequestLines().size();
    VmTerminatorRecorder terminator;
    QSignalSpy ending(&app, &App::Ending);
    QStringList asked;
    VmModalAnswer<QMessageBox> answering([&](QMessageBox& box) {
        asked << box.text();
        if (asked.size() == 1) {
            // The session ends: the toolkit's quit event, while the question is up.
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(&app, &quit);
        }
        const QList<QAbstractButton*> buttons = box.buttons();
        for (QAbstractButton* button : buttons) {
            if (box.isVisible() && button->text() == answer) {
                button->click();
            }
        }
    });
    // The program's own message boxes, not the tests' script.
    VmDialogService* scripted = VmDialogService::Replace(nullptr);
    window->windowHandle()->close();
    VmDialogService::Replace(scripted);
    QCOMPARE(asked, QStringList{VmNetDiskWindow::StopSavingText()});
    const auto requested = [this, before](const QString& start) {
        const QStringList lines = myServer.RequestLines().mid(before);
        return std::any_of(lines.cbegin(), lines.cend(),
                           [&start](const QString& line) { return line.startsWith(start); });
    };
    if (answer == u"Continue Saving") {
        QVERIFY(window && window->isVisible() && window->IsOperationRunning());
        QVERIFY(!app.IsAboutToQuit());
        myServer.ReleaseHeld(VmScriptedHttpServer::Reply(201, "created"));
        QTRY_VERIFY(!window->IsOperationRunning());
        QVERIFY(requested(u"MOVE /alice/Vorl/.vorl-upload-"_s));
        QVERIFY(window->isVisible());
        QCOMPARE(ending.size(), 0);
        QVERIFY(terminator.QuitCodes().isEmpty());
        return;
    }
    QTRY_VERIFY(!window);
    QTRY_COMPARE(ending.size(), 1);
    // The program waits for the server's answer to the upload it holds whole, then takes its hidden copy
    // away.
    QVERIFY(terminator.QuitCodes().isEmpty());
    myServer.ReleaseHeld(VmScriptedHttpServer::Reply(201, "created"));
    QTRY_COMPARE(terminator.QuitCodes(), QList<int>{0});
    QVERIFY(requested(u"DELETE /alice/Vorl/.vorl-upload-"_s));
    QVERIFY(!requested(u"MOVE "_s));
    QCOMPARE(ending.size(), 1);
}

VM_APP_TEST_MAIN(TestAppLastWindowSaving)
#include "TestAppLastWindowSaving.moc"
