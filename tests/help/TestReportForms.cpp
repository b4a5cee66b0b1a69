#include "help/SendBugReport.h"
#include "help/SendFeedback.h"
#include "help/VmFormPost.h"
#include "help/VmHelpHost.h"
#include "help/VmWebForm.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmScriptedHttpServer.h"
#include "support/VmStallWatch.h"
#include "support/VmTestPrograms.h"
#include "support/VmTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString kSent =
    u"Thanks for your feedback!\r\rYour message will shortly be processed. We listen and we act!"_s;
const QString kNotSent = u"Message not sent.\r\rYou might wish to enable your internet connection."_s;

class ReportFormsHost final : public VmHelpHost {
public:
    QString server;
    QString MakerServer() override { return server; }
};

using VmTestSupport::Child;

// What a standard form decoder (Python's urllib.parse.parse_qs) makes of a body: name -> values.
QJsonObject DecodeWithPython(const QByteArray& body) {
    QProcess python;
    python.start(u"python3"_s,
                 {u"-c"_s, u"import sys, json, urllib.parse\n"
                           u"body = sys.stdin.buffer.read().decode('utf-8')\n"
                           u"print(json.dumps(urllib.parse.parse_qs(body, keep_blank_values=True, "
                           u"strict_parsing=True)))"_s});
    if (!python.waitForStarted()) {
        qWarning("python3 is missing");
        return {};
    }
    python.write(body);
    python.closeWriteChannel();
    python.waitForFinished();
    if (python.exitCode() != 0) {
        qWarning("%s", python.readAllStandardError().constData());
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

QJsonObject Expected(const QList<QPair<QString, QString>>& entries) {
    QJsonObject object;
    for (const auto& [name, value] : entries) {
        object.insert(name, QJsonArray{value});
    }
    return object;
}

// Types the text key by key, letters beyond ASCII as the keyboard delivers them (a key with its text).
void Type(QWidget* field, const QString& text) {
    for (const QChar character : text) {
        if (character.unicode() < 128) {
            QTest::keyClick(field, char(character.unicode()));
        } else {
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(character), Qt::NoModifier);
        }
    }
}

QByteArray BodyOf(const QByteArray& request) {
    return request.mid(request.indexOf("\r\n\r\n") + 4);
}

QList<QByteArray> HeadLines(const QByteArray& request) {
    return request.left(request.indexOf("\r\n\r\n")).split('\n');
}

} // namespace

// The web form's encoding and the two report forms' posts to a scripted server on 127.0.0.1: the bytes
// that go out, what a standard decoder reads from them, and what the user is told.
class TestReportForms : public QObject {
    Q_OBJECT
private:
    VmScriptedHttpServer myServer;
    ReportFormsHost myHost;
    VmHelpHost* myPrevious = nullptr;

    void Answer(const VmScriptedHttpServer::Answer& answer) { myServer.SetAnswer("/emu.php", answer); }

    // A fresh form with its fields typed in: the program's own, or one whose posts fail after
    // `postIdleSeconds` without a sign of life.
    SendFeedback* TypedFeedback(std::optional<int> postIdleSeconds = std::nullopt) {
        delete SendFeedback::Instance();
        SendFeedback* form = postIdleSeconds ? new SendFeedback(*postIdleSeconds) : SendFeedback::Instance();
        form->show();
        Type(Child<QLineEdit>(form, u"NameField"_s), u"Zoë Ünal"_s);
        QTest::keyClicks(Child<QLineEdit>(form, u"EmailField"_s), u"zoe+vorl@mail.example"_s);
        QTest::keyClicks(Child<QLineEdit>(form, u"CompanyField"_s), u"A&B=C 100%"_s);
        auto* message = Child<QPlainTextEdit>(form, u"MessageField"_s);
        QTest::keyClicks(message, u"50% + 1 & 2=3"_s);
        QTest::keyClick(message, Qt::Key_Return);
        QTest::keyClicks(message, u"second line; what?"_s);
        return form;
    }

private Q_SLOTS:
    void initTestCase() {
        myHost.server = myServer.BaseUrl();
        myPrevious = VmHelpHost::Replace(&myHost);
    }

    void cleanupTestCase() { VmHelpHost::Replace(myPrevious); }

    void encoding_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("name with blank") << u"App-Long Version"_s << QByteArray("App%2DLong+Version");
        QTest::newRow("feedback type")
            << u"*** In app feedback ***"_s << QByteArray("%2A%2A%2A+In+app+feedback+%2A%2A%2A");
        QTest::newRow("date") << u"2007-05-01 14:03:09"_s << QByteArray("2007%2D05%2D01+14:03:09");
        QTest::newRow("CR LF") << u"a\r\nb"_s << QByteArray("a%0D%0Ab");
        QTest::newRow("percent and plus") << u"50% + 1"_s << QByteArray("50%25+%2B+1");
        QTest::newRow("every escaped character")
            << u"%&=,/\\][{}`~-_()*^$#!+"_s
            << QByteArray("%25%26%3D%2C%2F%5C%5D%5B%7B%7D%60%7E%2D%5F%28%29"
                          "%2A%5E%24%23%21%2B");
        QTest::newRow("left as they are")
            << u"a.b:c;d?e@f'g\"h<i>j|k\tl"_s << QByteArray("a.b:c;d?e@f'g\"h<i>j|k\tl");
        QTest::newRow("beyond ASCII") << u"é€"_s << QByteArray("\xc3\xa9\xe2\x82\xac");
        QTest::newRow("empty") << QString() << QByteArray();
    }

    void encoding() {
        QFETCH(QString, text);
        QFETCH(QByteArray, encoded);
        QCOMPARE(VmWebForm::Encode(text), encoded);
    }

    // Whatever is typed, a standard decoder gets back exactly that.
    void standardDecoderReadsTheForm() {
        VmWebForm form;
        const QList<QPair<QString, QString>> entries = {
            {u"Client-Message"_s, u"line one\r\nline two\n50% + 1 & a=b; c?d"_s},
            {u"Client-Name"_s, u"Zoë Ünal €"_s},
            {u"Odd & name = x"_s, u"%2B stays literal, +, %, ~!*()'"_s},
            {u"Empty"_s, QString()},
        };
        for (const auto& [name, value] : entries) {
            form.Set(name, value);
        }
        form.Set(u"Empty"_s, QString());
        QCOMPARE(form.Entries().size(), 4);
        QCOMPARE(DecodeWithPython(form.Body()), Expected(entries));
    }

    void reportEntries() {
        VmAppVersion version{2, 1, 3, u"Vorl 2.1.0"_s, u"2.1.0"_s};
        QCOMPARE(version.FormVersion(), u"2.13"_s);
        const VmWebForm form = VmReportForm::Begin(u"*** In app feedback ***"_s, version, VmClientFields{},
                                                   QDateTime(QDate(2007, 5, 1), QTime(14, 3, 9)));
        QCOMPARE(form.Body(),
                 QByteArray("Feedback%2DType=%2A%2A%2A+In+app+feedback+%2A%2A%2A&App%2DName=Quenby+&"
                            "App%2DVersion=2.13&App%2DLong+Version=Vorl+2.1.0&"
                            "App%2DShort+Version=2.1.0&Client%2DEmail=&Client%2DName=&"
                            "Client%2DCompany=&Client%2DDate=2007%2D05%2D01+14:03:09&"
                            "Client%2DSystem=Quenby"));
    }

    // The request as it goes out: line, headers, body; and the form as the server's decoder reads it.
    void feedbackRequest() {
        Answer(VmScriptedHttpServer::Reply(200, "ok"));
        VmScriptedDialogs dialogs;
        SendFeedback* form = TypedFeedback();
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        Child<QCheckBox>(form, u"CheckBox1"_s)->setChecked(true);
        QTest::mouseClick(Child<QPushButton>(form, u"PushButton1"_s), Qt::LeftButton);
        QTRY_COMPARE(dialogs.Shown().size(), 1);
        QCOMPARE(dialogs.Shown().at(0).message, kSent);
        QVERIFY(form->isVisible());
        QCOMPARE(Child<QLineEdit>(form, u"NameField"_s)->text(), u"Zoë Ünal"_s);

        const QByteArray request = myServer.Requests().last();
        const QByteArray body = BodyOf(request);
        const QString port = QString::number(QUrl(myServer.BaseUrl()).port());
        QCOMPARE(HeadLines(request),
                 (QList<QByteArray>{"POST /emu.php HTTP/1.0\r", "Host: 127.0.0.1:" + port.toLatin1() + '\r',
                                    "Accept: */*\r", "Accept-Language: en\r",
                                    "Content-type: application/x-www-form-urlencoded\r",
                                    "Content-length: " + QByteArray::number(body.size())}));
        QVERIFY(body.contains("&Client%2DName=Zo\xc3\xab+\xc3\x9cnal&"));
        QVERIFY(body.contains("&Client%2DCompany=A%26B%3DC+100%25&"));
        QVERIFY(body.endsWith("&Client%2DMessage=50%25+%2B+1+%26+2%3D3%0Asecond+line;+what?"));
        QCOMPARE(body.count("Client%2DSystem=Quenby&"), 1);

        const QJsonObject decoded = DecodeWithPython(body);
        QCOMPARE(decoded.keys().size(), 11);
        const auto value = [&decoded](const char* name) {
            return decoded.value(QString::fromLatin1(name)).toArray().at(0).toString();
        };
        QCOMPARE(value("Feedback-Type"), u"*** In app feedback ***"_s);
        QCOMPARE(value("App-Name"), u"Quenby "_s);
        QCOMPARE(value("Client-Email"), u"zoe+vorl@mail.example"_s);
        QCOMPARE(value("Client-Name"), u"Zoë Ünal"_s);
        QCOMPARE(value("Client-Company"), u"A&B=C 100%"_s);
        QCOMPARE(value("Client-Message"), u"50% + 1 & 2=3\nsecond line; what?"_s);
        const QDateTime sentAt = QDateTime::fromString(value("Client-Date"), u"yyyy-MM-dd HH:mm:ss"_s);
        QVERIFY(sentAt >= before && sentAt <= QDateTime::currentDateTime());
        form->close();
    }

    void bugReport_data() {
        QTest::addColumn<bool>("withProfile");
        QTest::newRow("without profile") << false;
        QTest::newRow("with profile") << true;
    }

    // The report carries the handler's texts unchanged and, when asked, the profile the form showed.
    void bugReport() {
        QFETCH(bool, withProfile);
        Answer(VmScriptedHttpServer::Reply(200, "ok"));
        VmScriptedDialogs dialogs;
        delete SendBugReport::Instance();
        SendBugReport* form = SendBugReport::Instance();
        // The program's form waits for a sign of life from the server as long as the feedback form does.
        QCOMPARE(form->PostIdleSeconds(), 10);
        form->SetError(u"42[/-1]"_s, u"'object was missing'[NOE]"_s);
        form->show();
        auto* profile = Child<QPlainTextEdit>(form, u"SystemProfileField"_s);
        QVERIFY(!profile->isVisible());
        if (withProfile) {
            auto* box = Child<QCheckBox>(form, u"IncludeSystemProfileCheckBox"_s);
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
            QVERIFY(profile->isVisible());
            QVERIFY(profile->isReadOnly());
            // The program runs with a document in the home folder and paths outside it among its arguments
            // (see RunReportForms): the command line shows its name, the one document as "~", nothing of the
            // other paths.
            const QString shown = profile->toPlainText();
            const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
            QVERIFY2(shown.contains(u"- Application specific"_s), qPrintable(shown));
            QVERIFY2(shown.contains(u"\nCmd : "_s + program +
                                    u" <path> --document=<path> ~/Documents/mine.tvr\n"_s),
                     qPrintable(shown));
            QVERIFY2(shown.contains(u"\nExecutable Path : ~/"_s), qPrintable(shown));
            for (const QString& leak : {QDir::homePath(), u"/tmp/"_s, u"alice"_s})
                QVERIFY2(!shown.contains(leak), qPrintable(shown));
        }
        QTest::mouseClick(Child<QPushButton>(form, u"PushButton1"_s), Qt::LeftButton);
        QTRY_COMPARE(dialogs.Shown().size(), 1);
        QCOMPARE(dialogs.Shown().at(0).message, kSent);

        const QByteArray body = BodyOf(myServer.Requests().last());
        const QJsonObject decoded = DecodeWithPython(body);
        QCOMPARE(decoded.value(u"Feedback-Type"_s).toArray().at(0).toString(),
                 u"*** In app bug report ***"_s);
        QCOMPARE(decoded.value(u"Bug-Code"_s).toArray().at(0).toString(), u"42[/-1]"_s);
        QCOMPARE(decoded.value(u"Bug-Message"_s).toArray().at(0).toString(), u"'object was missing'[NOE]"_s);
        QCOMPARE(decoded.value(u"Client-Message"_s).toArray().at(0).toString(),
                 u"Add descriptive information here."_s);
        QCOMPARE(decoded.contains(u"System-Profile"_s), withProfile);
        if (withProfile) {
            QCOMPARE(decoded.value(u"System-Profile"_s).toArray().at(0).toString(), profile->toPlainText());
            const QByteArray last = "&System%2DProfile=" + VmWebForm::Encode(profile->toPlainText());
            QVERIFY(body.endsWith(last));
        }
        // Bug-Code and Bug-Message stand between Client-System and Client-Message.
        QVERIFY(body.indexOf("Client%2DSystem=") < body.indexOf("Bug%2DCode=") &&
                body.indexOf("Bug%2DCode=") < body.indexOf("Bug%2DMessage=") &&
                body.indexOf("Bug%2DMessage=") < body.indexOf("Client%2DMessage="));
        form->close();
    }

    void outcomes_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("atLeastMs");
        QTest::addColumn<int>("atMostMs");
        // How long the form's posts wait for a sign of life; 0: the program's own form.
        QTest::addColumn<int>("idleSeconds");
        QTest::newRow("2xx") << QString() << 200 << kSent << 0 << 3000 << 0;
        QTest::newRow("error page") << QString() << 404 << kNotSent << 0 << 3000 << 0;
        QTest::newRow("refused") << u"refused"_s << 0 << kNotSent << 0 << 3000 << 0;
        // The program's posts wait ten seconds.
        QTest::newRow("silent") << QString() << -1 << kNotSent << 9500 << 13000 << 0;
        QTest::newRow("silent, a form whose posts wait a second")
            << QString() << -1 << kNotSent << 900 << 3000 << 1;
    }

    void outcomes() {
        QFETCH(QString, server);
        QFETCH(int, answer);
        QFETCH(QString, message);
        QFETCH(int, atLeastMs);
        QFETCH(int, atMostMs);
        QFETCH(int, idleSeconds);
        if (answer < 0) {
            Answer(VmScriptedHttpServer::Silent());
        } else {
            Answer(VmScriptedHttpServer::Reply(answer, "page"));
        }
        if (server == u"refused"_s) {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            myHost.server = u"http://127.0.0.1:"_s + QString::number(closed.serverPort());
        }
        VmScriptedDialogs dialogs;
        SendFeedback* form = TypedFeedback(idleSeconds > 0 ? std::optional(idleSeconds) : std::nullopt);
        QElapsedTimer clock;
        clock.start();
        form->PushButton1_Action();
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.Shown().size(), 1, 15000);
        myHost.server = myServer.BaseUrl();
        QVERIFY2(clock.elapsed() >= atLeastMs && clock.elapsed() <= atMostMs,
                 qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(dialogs.Shown().at(0).message, message);
        // Nothing typed is lost; the form can send again.
        QCOMPARE(Child<QLineEdit>(form, u"CompanyField"_s)->text(), u"A&B=C 100%"_s);
        QVERIFY(Child<QPushButton>(form, u"PushButton1"_s)->isEnabled());
        form->close();
    }

    // While a post runs: buttons off, indicator on, every close refused. A server slow to answer that keeps
    // sending signs of life (interim answers) is not cut off by the idle limit.
    void whilePosting() {
        VmScriptedDialogs dialogs;
        // The form's posts give up after three seconds without a sign of life, and the answer takes longer
        // than that: an interim answer every quarter of a second, twelve of them before the final one. The
        // server and the form share this thread, which on a busy machine may wait most of a second for a core
        // between two turns; the signs of life still come well within the span.
        constexpr int kIdleSeconds = 3;
        VmScriptedHttpServer::Answer slow;
        slow.raw = QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(12) + "HTTP/1.0 200 OK\r\n\r\nthanks";
        slow.dripBytes = 25;
        slow.dripInterval = 250;
        Answer(slow);
        SendFeedback* form = TypedFeedback(kIdleSeconds);
        auto* send = Child<QPushButton>(form, u"PushButton1"_s);
        auto* closeButton = Child<QPushButton>(form, u"aCloseButton"_s);
        auto* arrows = Child<QProgressBar>(form, u"ChasingArrows1"_s);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(send, Qt::LeftButton);
        QVERIFY(!send->isEnabled());
        QVERIFY(!closeButton->isEnabled());
        QVERIFY(arrows->isVisible());
        QVERIFY(!form->close());
        QTest::keyClick(form, Qt::Key_Escape);
        QVERIFY(form->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.Shown().size(), 1, 10000);
        QCOMPARE(dialogs.Shown().at(0).message, kSent);
        QVERIFY2(clock.elapsed() > kIdleSeconds * 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!arrows->isVisible());
        QVERIFY(send->isEnabled() && closeButton->isEnabled());
        QTest::mouseClick(closeButton, Qt::LeftButton);
        QTRY_VERIFY(!form->isVisible());
    }

    // A server that takes the message with "200 OK" at once and then trickles the rest of its reply for
    // minutes: the message is sent as soon as the status arrives, never reported as not sent, and posted
    // once.
    void sentOnceTheStatusArrives() {
        VmScriptedDialogs dialogs;
        Answer(VmScriptedHttpServer::Drip(QByteArray(400, 'x'), 1, 500));
        const qsizetype before = myServer.Requests().size();
        SendFeedback* form = TypedFeedback();
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(Child<QPushButton>(form, u"PushButton1"_s), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.Shown().size(), 1, 70000);
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(dialogs.Shown().at(0).message, kSent);
        QCOMPARE(myServer.Requests().size(), before + 1);
        form->close();
    }

    // A server that takes the message with "200" and then sends ten million chunks of one byte each, as fast
    // as the line takes them: the status tells the outcome, nothing after the head is read, and the window
    // never goes still.
    void oneByteChunksAfterTheStatus() {
        VmScriptedDialogs dialogs;
        VmThreadedHttpServer server([](VmScriptedHttpServer& scripted) {
            VmScriptedHttpServer::Answer chunks;
            chunks.raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                         QByteArray("1\r\nx\r\n").repeated(10'000'000) + "0\r\n\r\n";
            scripted.SetAnswer("/emu.php", chunks);
        });
        myHost.server = server.BaseUrl();
        const auto restore = qScopeGuard([this] { myHost.server = myServer.BaseUrl(); });
        VmStallPasses passes;
        while (passes.More()) {
            SendFeedback* form = TypedFeedback();
            const qsizetype shown = dialogs.Shown().size();
            const VmStallWatch stalls;
            QTest::mouseClick(Child<QPushButton>(form, u"PushButton1"_s), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(dialogs.Shown().size(), shown + 1, 20000);
            QCOMPARE(dialogs.Shown().constLast().message, kSent);
            qInfo("\"200\" and 10,000,000 one-byte chunks: longest turn %.1f ms (wall-clock gap %.1f ms)",
                  stalls.LongestMs(), stalls.LongestGapMs());
            passes.Take(stalls);
            form->close();
        }
        VM_VERIFY_SHORT_TURNS(passes);
    }
};

// The test program runs with arguments as a user may start the program: a document outside the home folder
// (in a folder that names another user), an option naming one, and a document in the home folder; Qt Test
// itself sees only its own arguments.
namespace {

int RunReportForms(int argc, char* argv[]) {
    QByteArray document = qgetenv("HOME") + "/Documents/mine.tvr";
    QByteArray other = "/tmp/alice/private.tvr";
    QByteArray option = "--document=/srv/alice/notes.tvr";
    std::vector<char*> arguments(argv, argv + argc);
    arguments.insert(arguments.begin() + 1, {other.data(), option.data(), document.data()});
    int count = int(arguments.size());
    VmTestApplication<QApplication> app(count, arguments.data());
    TestReportForms test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace

VORL_TEST_REGISTER(TestReportForms, RunReportForms)
#include "TestReportForms.moc"
