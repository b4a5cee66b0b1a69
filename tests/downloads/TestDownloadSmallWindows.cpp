/*
 * Checks two small windows of the download feature: the dialog that asks for a user and password
 * on behalf of a VmAuthorizationCaller, and the monitor window with its queue counts and bandwidth
 * strip. The dialog tests find widgets by object name, answer through buttons, keys or the close
 * box, and read what the caller recorded. Two of them run their steps from a zero-delay timer, so
 * the steps happen inside the dialog's own exec loop. The monitor tests check the indicator
 * position arithmetic and the pixels drawn after the queue's feed.
 */
#include "VmTestDownloadHost.h"
#include "downloads/DLAuthorizationWindow.h"
#include "downloads/DLMonitorWindow.h"
#include "support/VmMemorySettings.h"
#include "support/VmTestPrograms.h"
#include "support/VmTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// An authorization caller that records the answers it gets.
class RecordingCaller : public QObject, public VmAuthorizationCaller {
public:
    QString AuthorizationURL() const override { return url; }
    void SetUserIDAndPassword(bool tryAgain, const QString& user, const QString& password) override {
        answers.append({tryAgain, user, password});
    }
    // One tuple per answer received: try again, user and password.
    QList<std::tuple<bool, QString, QString>> answers;
    // The markup lets the tests check that the dialog shows its address as plain text; some tests
    // replace it with long addresses.
    QString url = u"http://127.0.0.1/<b>x</b>"_s;
};

} // namespace

// The server-authorization dialog and the bandwidth monitor.
class TestDownloadSmallWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void authorizationAnswers_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("answers");
        QTest::addColumn<bool>("tryAgain");
        // Accepting by button or by Return sends try-again together with the fields. Cancel or
        // Escape sends one refusal with empty texts. The close box sends no answer at all.
        QTest::newRow("OK") << u"ok"_s << 1 << true;
        QTest::newRow("Return") << u"return"_s << 1 << true;
        QTest::newRow("Cancel") << u"cancel"_s << 1 << false;
        QTest::newRow("Escape") << u"escape"_s << 1 << false;
        QTest::newRow("close box") << u"close"_s << 0 << false;
    }
    void authorizationAnswers() {
        QFETCH(QString, how);
        QFETCH(int, answers);
        QFETCH(bool, tryAgain);
        RecordingCaller caller;
        DLAuthorizationWindow dialog(&caller);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* url = dialog.findChild<QLabel*>(u"URLField"_s);
        QCOMPARE(url->text(), u"http://127.0.0.1/<b>x</b>"_s);
        // Read as rich text, the bold tags would disappear from the address.
        QCOMPARE(url->textFormat(), Qt::PlainText);
        auto* user = dialog.findChild<QLineEdit*>(u"UIDField"_s);
        auto* password = dialog.findChild<QLineEdit*>(u"PasswordField"_s);
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        // The blanks around the user name are kept: the answer carries the text exactly as typed.
        user->setText(u" alice "_s);
        password->setText(u"s3cret"_s);
        // Focus sits in the password field, so Return and Escape are typed there.
        password->setFocus();
        if (how == u"ok"_s) {
            dialog.findChild<QPushButton*>(u"PushButton1"_s)->click();
        } else if (how == u"return"_s) {
            QTest::keyClick(password, Qt::Key_Return);
        } else if (how == u"cancel"_s) {
            dialog.findChild<QPushButton*>(u"PushButton2"_s)->click();
        } else if (how == u"escape"_s) {
            QTest::keyClick(password, Qt::Key_Escape);
        } else {
            dialog.close();
        }
        // Every way of answering hides the dialog.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(caller.answers.size(), answers);
        if (answers == 1) {
            const auto [again, name, secret] = caller.answers.first();
            QCOMPARE(again, tryAgain);
            QCOMPARE(name, tryAgain ? u" alice "_s : QString());
            QCOMPARE(secret, tryAgain ? u"s3cret"_s : QString());
        }
    }

    // The two fields answer the standard keys (Ctrl with an arrow to the start or end), typed while the
    // dialog waits in its own modal loop.
    void authorizationFieldKeys() {
        RecordingCaller caller;
        DLAuthorizationWindow dialog(&caller);
        // The zero-delay timer fires only once exec has entered its modal loop, so the keys are
        // typed while the dialog runs. A failing QVERIFY here returns only from the lambda.
        QTimer::singleShot(0, &dialog, [&dialog] {
            auto* user = dialog.findChild<QLineEdit*>(u"UIDField"_s);
            QTRY_VERIFY(user->hasFocus());
            QTest::keyClicks(user, u"alice smith"_s);
            // Ctrl+Up moves the cursor to the start, so "dr " lands before the name typed first.
            QTest::keyClick(user, Qt::Key_Up, Qt::ControlModifier);
            QTest::keyClicks(user, u"dr "_s);
            QTest::keyClick(user, Qt::Key_Tab);
            auto* password = dialog.findChild<QLineEdit*>(u"PasswordField"_s);
            QVERIFY(password->hasFocus());
            QTest::keyClicks(password, u"cret"_s);
            QTest::keyClick(password, Qt::Key_Up, Qt::ControlModifier);
            QTest::keyClicks(password, u"s3"_s);
            // From just after "s3", Ctrl+Shift+Left selects back to the start, and the selection
            // must be exactly the two typed characters.
            QTest::keyClick(password, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
            QCOMPARE(password->selectionStart(), 0);
            QCOMPARE(password->selectedText(), u"s3"_s);
            QTest::keyClick(password, Qt::Key_Right, Qt::ControlModifier);
            // Return accepts, and that gives the one answer checked after exec.
            QTest::keyClick(password, Qt::Key_Return);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(caller.answers.size(), 1);
        QCOMPARE(caller.answers.first(), std::make_tuple(true, u"dr alice smith"_s, u"s3cret"_s));
    }

    void authorizationShowsALongAddress_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("fits");
        QTest::newRow("short") << u"http://127.0.0.1:8080/files/report.pdf"_s << true;
        QTest::newRow("wider than the screen")
            << u"http://downloads.example/"_s + u"a-long-folder-name/"_s.repeated(60) + u"end.pdf"_s << false;
        // One word to the end: a tool tip breaks a line only between words.
        QTest::newRow("a long query")
            << u"http://downloads.example/a-long-folder-name/search.cgi?q="_s +
                   u"0123456789abcdef"_s.repeated(19) + u"&end=a-long-folder-name/end.pdf"_s
            << false;
    }

    // An address is never cut off mid-word at the dialog's edge: one wider than the screen is shortened in
    // its middle, keeps its beginning and end, and is whole in its tool tip, which lies on the screen; the
    // dialog stays on the screen.
    void authorizationShowsALongAddress() {
        QFETCH(QString, address);
        QFETCH(bool, fits);
        RecordingCaller caller;
        caller.url = address;
        DLAuthorizationWindow dialog(&caller);
        QString shown;
        VmTestSupport::ShownTip tip;
        // Starts true so the check fails if the timer never ran and the label was never measured.
        bool cut = true;
        QRect frame;
        QTimer::singleShot(0, &dialog, [&] {
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            auto* label = dialog.findChild<QLabel*>(u"URLField"_s);
            shown = label->text();
            tip = VmTestSupport::TipAt(label, label->rect().center());
            // The label is cut when it is narrower than the width its text needs.
            cut = label->width() < label->sizeHint().width();
            frame = dialog.frameGeometry();
            // Cancel ends exec with Rejected once everything has been measured.
            dialog.findChild<QPushButton*>(u"PushButton2"_s)->click();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QVERIFY2(!cut, qPrintable(shown));
        const QRect screen = dialog.screen()->availableGeometry();
        QVERIFY(screen.contains(frame));
        // The tool tip may only wrap by inserting line breaks, so removing them must give back the
        // whole address.
        QCOMPARE(tip.text.remove(u'\n'), address);
        QVERIFY2(screen.contains(tip.frame), qPrintable(QDebug::toString(tip.frame)));
        if (fits) {
            QCOMPARE(shown, address);
        } else {
            // U+2026, the ellipsis, marks where the middle was left out.
            QVERIFY2(shown.size() < address.size() &&
                         shown.startsWith(u"http://downloads.example/a-long"_s) &&
                         shown.endsWith(u"a-long-folder-name/end.pdf"_s) && shown.contains(QChar(0x2026)),
                     qPrintable(shown));
        }
    }

    void otherCallerGetsNoAnswer() {
        QObject stranger;
        // A plain QObject is no VmAuthorizationCaller. The label shows a placeholder, and OK only
        // hides the dialog.
        DLAuthorizationWindow dialog(&stranger);
        QCOMPARE(dialog.findChild<QLabel*>(u"URLField"_s)->text(), u"http..."_s);
        dialog.findChild<QPushButton*>(u"PushButton1"_s)->click();
        QVERIFY(!dialog.isVisible());
    }

    void indicatorPlace_data() {
        QTest::addColumn<int>("usage");
        QTest::addColumn<int>("x");
        // IndicatorX(usage, 768, 154) places usage on the strip: 384, half of 768, lands at 77,
        // half of 154. 752 still gives 150, while 753 and anything at or above 768 give 152. Zero
        // gives 1, whereas 1 to 4 give 0.
        QTest::newRow("idle") << 0 << 1;
        QTest::newRow("1") << 1 << 0;
        QTest::newRow("4") << 4 << 0;
        QTest::newRow("5") << 5 << 1;
        QTest::newRow("half") << 384 << 77;
        QTest::newRow("752") << 752 << 150;
        QTest::newRow("753") << 753 << 152;
        QTest::newRow("maximum") << 768 << 152;
        QTest::newRow("beyond") << 1000 << 152;
    }
    void indicatorPlace() {
        QFETCH(int, usage);
        QFETCH(int, x);
        QCOMPARE(DLMonitorWindow::IndicatorX(usage, 768, 154), x);
    }

    void monitorIsFedByTheQueue() {
        VmTestDownloadHost host;
        VmMemorySettings settings;
        settings.SetText(u"Tovrin_BackgroundColor"_s, u"10-20-30"_s);
        settings.SetText(u"Tovrin_BWIndicatorColor"_s, u"200-0-0"_s);
        auto* monitor = DLMonitorWindow::Instance();
        // Instance returns the same window on every call.
        QCOMPARE(DLMonitorWindow::Instance(), monitor);
        auto* counts = monitor->findChild<QLabel*>(u"DLMesssage"_s);
        // Before any feed the label shows its starting text without blanks; the queue's feed
        // writes the spaced form seen below.
        QCOMPARE(counts->text(), u"0A / 0W / 0F"_s);
        auto* strip = monitor->findChild<VmBandwidthStrip*>(u"ProgressCanvas"_s);
        QImage picture = strip->Picture().toImage();
        // Colors come from the settings as red-green-blue text. On the idle strip x 1 has the
        // indicator color and the rest is background.
        QCOMPARE(picture.pixelColor(1, 5), QColor(200, 0, 0));
        QCOMPARE(picture.pixelColor(1, 17), QColor(10, 20, 30));
        QCOMPARE(picture.pixelColor(80, 5), QColor(10, 20, 30));

        // Nothing has to answer at this address: HouseKeeping starting the job is enough for the
        // feed to report one active.
        host.manager.AddNewJob(std::make_shared<VmURL>(u"http://127.0.0.1:9/a"_s), std::nullopt);
        host.manager.HouseKeeping();
        QCOMPARE(counts->text(), u"1 A / 0 W / 0 F"_s);
        // 384 of 768 puts the indicator at x 77, as in the table above. It covers rows 2 to 16 but
        // not row 1, and x 1 is now background.
        monitor->SetNewBandwithUsage(384);
        picture = strip->Picture().toImage();
        QCOMPARE(picture.pixelColor(77, 2), QColor(200, 0, 0));
        QCOMPARE(picture.pixelColor(77, 16), QColor(200, 0, 0));
        QCOMPARE(picture.pixelColor(77, 1), QColor(10, 20, 30));
        QCOMPARE(picture.pixelColor(1, 5), QColor(10, 20, 30));

        monitor->close();
        // The instance may not vanish at once, so QTRY waits for it; HouseKeeping and Stop All
        // then run with no monitor window.
        QTRY_VERIFY(!DLMonitorWindow::Existing());
        host.manager.HouseKeeping();
        host.manager.StopAllDownloads();
    }
};

VORL_TEST_MAIN(TestDownloadSmallWindows)
#include "TestDownloadSmallWindows.moc"
