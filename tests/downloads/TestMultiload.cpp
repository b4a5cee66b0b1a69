/*
 * Qt Test cases for the multiload pattern functions of VmMultiloadPattern and for MultiloadWindow,
 * which shows a pattern's estimated count and queues its series. Expand gathers every URL the
 * pattern expansion reports, and the data-driven cases check the count, the first, second and last
 * results and that all results differ. The window cases set a URL, read the count line and its
 * color, toggle the help drawer, close with Ctrl-W and queue through a VmTestDownloadHost,
 * counting queued jobs from the manager's upper bounds plus two. Cases that open the downloader
 * window delete it at their end.
 */
#include "VmTestDownloadHost.h"
#include "downloads/DownloaderWindow.h"
#include "downloads/MultiloadWindow.h"
#include "downloads/VmMultiloadPattern.h"
#include "support/VmMemorySettings.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmTestPrograms.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

QStringList Expand(const QString& pattern) {
    QStringList urls;
    // The callback returns true for each URL, and the list keeps the URLs in the order they are
    // reported.
    VmMultiloadPattern::EvalMatchURL(pattern, [&urls](const QString& url) {
        urls.append(url);
        return true;
    });
    return urls;
}

} // namespace

// Multiload: the pattern language, its count estimate, and the window that queues a series.
class TestMultiload : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row names a pattern, how many URLs it expands to, and the first, second and last of
    // them; second is only checked when the count is above one.
    void expansion_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("last");
        QTest::newRow("one digit") << u"http://h/p%1d.jpg"_s << 10 << u"http://h/p0.jpg"_s
                                   << u"http://h/p1.jpg"_s << u"http://h/p9.jpg"_s;
        QTest::newRow("three digits")
            << u"r%3d.pdf"_s << 1000 << u"r000.pdf"_s << u"r001.pdf"_s << u"r999.pdf"_s;
        QTest::newRow("letters") << u"%c"_s << 52 << u"a"_s << u"b"_s << u"Z"_s;
        QTest::newRow("two letters") << u"%2c"_s << 52 * 52 << u"aa"_s << u"ab"_s << u"ZZ"_s;
        // The leftmost %d varies first here: the second result is "1-0", not "0-1".
        QTest::newRow("table order, not place") << u"%d-%1d"_s << 100 << u"0-0"_s << u"1-0"_s << u"9-9"_s;
        // Here the two-digit token varies first: after "p00/q0" comes "p01/q0", and 100 × 10 gives
        // 1000 results.
        QTest::newRow("width then digit")
            << u"p%2d/q%1d"_s << 1000 << u"p00/q0"_s << u"p01/q0"_s << u"p99/q9"_s;
        // None of these sequences is a token, so the pattern is its own single result.
        QTest::newRow("no token") << u"a%20b%4d%x"_s << 1 << u"a%20b%4d%x"_s << QString() << u"a%20b%4d%x"_s;
        QTest::newRow("upper case is no token")
            << u"%2D%1C"_s << 1 << u"%2D%1C"_s << QString() << u"%2D%1C"_s;
        // Both three-character sequences count, giving 1000 × 1000 results of six digits.
        QTest::newRow("escape taken by width token")
            << u"%3D%3d"_s << 1000000 << u"000000"_s << u"000001"_s << u"999999"_s;
        // A letter produced by %c can complete a new token with the "%1" before it, so the count
        // is 112 rather than 52.
        QTest::newRow("new token from a value") << u"%1%c"_s << 112 << u"%1a"_s << u"%1b"_s << u"%1Z"_s;
        // An empty pattern still yields one result, the empty string.
        QTest::newRow("empty") << QString() << 1 << QString() << QString() << QString();
    }
    void expansion() {
        QFETCH(QString, pattern);
        QFETCH(int, count);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, last);
        const QStringList urls = Expand(pattern);
        QCOMPARE(urls.size(), count);
        QCOMPARE(urls.first(), first);
        if (count > 1) {
            QCOMPARE(urls.at(1), second);
        }
        QCOMPARE(urls.last(), last);
        // All results must be distinct: the set built from them has as many members as the list.
        QCOMPARE(QSet<QString>(urls.begin(), urls.end()).size(), count);
    }

    // The estimate need not equal the expansion count: %c is estimated as 50 and %2c as 250,
    // against 52 and 2704 actual results.
    void estimate_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("estimate");
        QTest::newRow("none") << u"http://h/a"_s << 1;
        QTest::newRow("%1d") << u"a%1d.jpg"_s << 10;
        QTest::newRow("%3d") << u"%3d"_s << 1000;
        QTest::newRow("%3d and %1d") << u"%3d%1d"_s << 10000;
        QTest::newRow("%c") << u"%c"_s << 50;
        QTest::newRow("%2c") << u"%2c"_s << 250;
        QTest::newRow("escape counts") << u"a%3Db"_s << 1000;
        QTest::newRow("%3c not estimated") << u"%3c"_s << 1;
        // Four three-digit tokens would give 10^12, so the estimate is held at the largest qint32.
        QTest::newRow("held to the range") << u"%3d%3d%3d%3d"_s << std::numeric_limits<qint32>::max();
    }
    void estimate() {
        QFETCH(QString, pattern);
        QFETCH(int, estimate);
        QCOMPARE(VmMultiloadPattern::GetDownloadCountNumber(pattern), estimate);
    }

    void leftmostToken() {
        qint32 position = 5;
        QString pattern = u"x"_s;
        // The incoming position 5 is overwritten with 3, the 1-based place of the first token
        // "%2c"; the upper-case "%D" after it is not taken.
        VmMultiloadPattern::FindFirstPatternAfterPosition(u"ab%2c%D"_s, position, pattern);
        QCOMPARE(position, 3);
        QCOMPARE(pattern, u"%2c"_s);
        VmMultiloadPattern::FindFirstPatternAfterPosition(u"abc"_s, position, pattern);
        // Without a token the position becomes 0 and the pattern empty.
        QCOMPARE(position, 0);
        QCOMPARE(pattern, QString());
        // The count ignores case: "%D" at the start, "%d" next and the "%d" inside "%%d" make
        // three.
        QCOMPARE(VmMultiloadPattern::InStrCount(u"%D%d%%d"_s, u"%d"_s), 3);
    }

    void countLine() {
        MultiloadWindow window;
        window.SetURL(std::make_shared<VmURL>(u"http://h/r%3d.pdf"_s));
        QCOMPARE(window.findChild<QLineEdit*>(u"inURLField"_s)->text(), u"http://h/r%3d.pdf"_s);
        auto* field = window.findChild<QLineEdit*>(u"newURLField"_s);
        auto* info = window.findChild<QLabel*>(u"newURLInfoField"_s);
        // The new URL field starts as the set URL, whose three-digit token gives 1000 downloads in
        // black.
        QCOMPARE(info->text(), u"1000 downloads"_s);
        QCOMPARE(info->palette().color(QPalette::WindowText), QColor(Qt::black));
        field->setText(field->text() + u"%1d"_s);
        QCOMPARE(info->text(), u"10000 downloads"_s);
        // Adding %1d raises the count to 10000 and turns the line red.
        QCOMPARE(info->palette().color(QPalette::WindowText), QColor(218, 10, 23));

        // The same button opens the help drawer and, clicked again, closes it; the closed drawer
        // is deleted later, hence the polling.
        window.findChild<QToolButton*>(u"BevelButton3"_s)->click();
        QVERIFY(MLDrawerWindow::Existing() && MLDrawerWindow::Existing()->isVisible());
        window.findChild<QToolButton*>(u"BevelButton3"_s)->click();
        QTRY_VERIFY(!MLDrawerWindow::Existing());
    }

    // Ctrl-W typed in the window closes it, with its help, also while the help was the last to come to the
    // front.
    void closeKeyWithTheHelpOpen() {
        // QPointers become null once their windows are deleted, which is how the case sees both
        // close.
        QPointer<MultiloadWindow> window = MultiloadWindow::Instance();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->findChild<QToolButton*>(u"BevelButton3"_s)->click();
        QPointer<MLDrawerWindow> help = MLDrawerWindow::Existing();
        QVERIFY(help && help->isVisible());
        auto* field = window->findChild<QLineEdit*>(u"newURLField"_s);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY(window.isNull());
        QTRY_VERIFY(help.isNull());
    }

    void queuesTheSeries() {
        VmTestDownloadHost host;
        VmMemorySettings settings;
        VmScriptedDialogs dialogs;
        QTemporaryDir folder;
        settings.SetText(u"Tovrin_LocalFolder"_s, folder.path());
        auto* window = MultiloadWindow::Instance();
        window->SetURL(u"http://127.0.0.1:9/f%2d%1d"_s);
        window->findChild<QPushButton*>(u"DownloadButton"_s)->click();
        QVERIFY(!window->isVisible());
        QVERIFY(window->IsQueueing());
        QTRY_VERIFY(!MultiloadWindow::Existing());
        // The pattern gives 100 × 10 URLs, counted from both upper bounds plus two.
        QCOMPARE(host.manager.GetUBoundOfActives() + host.manager.GetUBoundOfWaitings() + 2, 1000);
        QCOMPARE(host.manager.GetActiveUsingIndex(0)->GetURL()->GetProperty(u"1"_s),
                 u"http://127.0.0.1:9/f000"_s);
        // The two-digit token varies first, so the second URL is "f" + "01" + "0".
        QCOMPARE(host.manager.GetActiveUsingIndex(1)->GetURL()->GetProperty(u"1"_s),
                 u"http://127.0.0.1:9/f010"_s);
        QVERIFY(dialogs.Shown().isEmpty());
        host.manager.StopAllDownloads();
        // Queueing opened the downloader window; it is deleted here so the next case starts
        // without one (deleting null does nothing).
        delete DownloaderWindow::Existing();
    }

    void refusals() {
        VmTestDownloadHost host;
        VmMemorySettings settings;
        VmScriptedDialogs dialogs;
        // Too long a series: refused before anything is queued, the window stays.
        auto* window = MultiloadWindow::Instance();
        // Two three-digit tokens give 1000000 URLs, which the window refuses with one dialog.
        window->SetURL(u"http://h/%3d%3d"_s);
        window->CreateDownloads();
        QCOMPARE(dialogs.Shown().size(), 1);
        QVERIFY(!window->IsQueueing());
        QVERIFY(window->isVisible());
        // An upper bound of -1 means the waiting list is still empty.
        QCOMPARE(host.manager.GetUBoundOfWaitings(), -1);

        // No download folder: one round of the folder questions, then the run ends.
        window->SetURL(u"http://h/%3d"_s);
        // No local folder is stored and onPreferences is unset, so the preferences dialog returns
        // no folder and the window closes without queueing.
        window->CreateDownloads();
        QTRY_VERIFY(!MultiloadWindow::Existing());
        QCOMPARE(host.preferenceDialogs, 1);
        QCOMPARE(host.manager.GetUBoundOfWaitings(), -1);
        delete DownloaderWindow::Existing();
    }
};

VORL_TEST_MAIN(TestMultiload)
#include "TestMultiload.moc"
