#include "app/VmAppHelp.h"
#include "collection_window/VmWorkplace.h"
#include "collection_window/WorkplaceWindow.h"
#include "model/VmDocumentBudget.h"
#include "model/VmURL.h"
#include "model/VmUrlManager.h"
#include "model/XMLDictionary.h"
#include "netdisk/InternetTVRWindow.h"
#include "support/VmAppTestMain.h"
#include "support/VmPlatformRecorders.h"
#include "support/VmSanitizerBuild.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmScriptedHttpServer.h"
#include "support/VmTestSupport.h"
#include "widgets/MenuBar1.h"

#include <QListWidget>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// What the whole open may take at its peak.
constexpr double kPeakLimitMiB = 1000;

// The sanitizer build makes every block bigger by its guard zones and holds 256 MB of freed memory back to
// catch a use after free, so its peak says nothing of the program's, and its code takes several times as
// long over a document of hundreds of megabytes. There the same shapes are opened just under the limits of a
// budget a sixteenth as large: the reader, the collection and the window run under the sanitizers over
// each shape, and the peak is measured in the normal build only, where the program's own window opens them
// within the program's budget.
constexpr qint64 kSanitizedShrink = 16;

VmDocumentBudget ForThisBuild() {
    VmDocumentBudget budget = VmDocumentBudget::Network();
    if constexpr (VmTestSupport::kSanitized) {
        for (qint64* figure :
             {&budget.maxTextBytes, &budget.maxLinks, &budget.maxLinkBytes, &budget.maxRecordBytes,
              &budget.maxWholeTextBytes, &budget.maxMarkup, &budget.maxDownloadBytes})
            *figure /= kSanitizedShrink;
    }
    return budget;
}

// The peak resident set of this process in MiB.
double PeakMiB() {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Capitals that deflate packs about sixteen to one (two of every 64 drawn at random), so that a document
// full of them passes the reader's limit on the packing.
void AppendFiller(QByteArray& out, qint64 length, quint32& seed) {
    const qsizetype start = out.size();
    out.resize(start + length, 'A');
    char* text = out.data() + start;
    for (qint64 i = 0; i < length; i += 64) {
        for (qint64 j = i; j < std::min(i + 2, length); ++j) {
            seed = seed * 1664525u + 1013904223u;
            text[j] = char('A' + (seed >> 24) % 26);
        }
    }
}

// The links of a generated document: `count` records of `properties` texts each (the address, and the
// keywords), `length` characters of text in each record and `extra` more in the last. Each address begins
// with its record's index, so that no two are alike, and the rest is in capitals, so that the collection
// keeps each text twice (as it is and folded for look-ups). In the writer's own layout, which is read in
// pieces, or with a flag that is no text at the end of the last record, which makes the reader parse the
// whole member after it has made all links but the last.
struct Links {
    qint64 count = 0;
    int properties = 2;
    qint64 length = 0;
    qint64 extra = 0;
    bool writerLayout = true;
    // Characters of one more text in each record under a key no link reads ("9"): text the reader reads
    // and the links do not keep.
    qint64 ignored = 0;
};

// The links' member, written here without the writer's work per character so that a hundred megabytes take
// a moment.
QByteArray LinksMember(const Links& links) {
    const QByteArray end = "\n</xmldict>\n";
    QByteArray out =
        *XMLDictionary::ExportTextRecords(0, false, [](qsizetype, XMLDictionary::TextRecord&) {});
    out.chop(end.size());
    out.reserve(out.size() + links.count * (140 + links.length + links.ignored) + links.extra + end.size());
    quint32 seed = 7;
    for (qint64 i = 0; i < links.count; ++i) {
        const qint64 text = links.length + (i == links.count - 1 ? links.extra : 0);
        const qint64 address = links.properties == 1 ? text : text / 2;
        const QByteArray index = QByteArray::number(i);
        out += "\n\t<key>" + index + "</key>\n\t<dict>";
        if (links.properties >= 1) {
            out += "\n\t\t<key>1</key>\n\t\t<string>";
            const qint64 prefix = std::min<qint64>(address, index.size());
            out += index.left(prefix);
            AppendFiller(out, address - prefix, seed);
            out += "</string>";
        }
        if (links.properties >= 2) {
            out += "\n\t\t<key>4</key>\n\t\t<string>";
            AppendFiller(out, text - address, seed);
            out += "</string>";
        }
        if (links.ignored > 0) {
            out += "\n\t\t<key>9</key>\n\t\t<string>";
            AppendFiller(out, links.ignored, seed);
            out += "</string>";
        }
        if (!links.writerLayout && i == links.count - 1)
            out += "\n\t\t<key>7</key>\n\t\t<true/>";
        out += "\n\t</dict>";
    }
    // Appended in place: a copy of hundreds of megabytes would take as long as writing them.
    out += end;
    return out;
}

// The links' member generated here is the one the program's writer writes for the same records, so that it
// is read as the writer's own.
bool GeneratedAsTheWriterWrites() {
    const QByteArray member = LinksMember({12, 2, 30, 5, true});
    const std::optional<QByteArray> written =
        XMLDictionary::ExportTextRecords(12, false, [&member](qsizetype i, XMLDictionary::TextRecord& pairs) {
            qsizetype at = member.indexOf(QByteArray("\n\t<key>" + QByteArray::number(i) + "</key>"));
            for (const QString& key : {u"1"_s, u"4"_s}) {
                at = member.indexOf("<string>", at) + 8;
                pairs.append({key, QString::fromLatin1(member.mid(at, member.indexOf('<', at) - at))});
            }
        });
    return written && member == *written;
}

// The markup of one record in the writer's own layout, its index and its texts aside.
qint64 RecordMarkup(int properties, bool ignored) {
    // One record of 100 characters of text (and one of the ignored text), its index the one digit 0.
    return LinksMember({1, properties, 100, 0, true, ignored ? 1 : 0}).size() - LinksMember({}).size() - 1 -
           100 - (ignored ? 1 : 0);
}

// The size of the links' member in the writer's own layout, counted without writing it: each record holds
// the markup of any other, the digits of its index and its texts.
qint64 MemberSize(const Links& links) {
    qint64 digits = links.count;
    for (qint64 from = 10; from < links.count; from *= 10)
        digits += links.count - from;
    return LinksMember({}).size() + digits +
           links.count * (RecordMarkup(links.properties, links.ignored > 0) + links.length + links.ignored) +
           links.extra;
}

// `count` links that fill a links' member to `bytes` bytes: as many texts in each as fit.
Links Filling(qint64 count, qint64 bytes, bool writerLayout = true) {
    Links links;
    links.count = count;
    links.writerLayout = writerLayout;
    for (links.properties = 2; links.properties > 0; --links.properties) {
        const qint64 text = bytes - MemberSize({count, links.properties, 0, 0, true});
        if (text >= count * qint64(QByteArray::number(count).size())) {
            links.length = text / count;
            links.extra = text % count;
            return links;
        }
    }
    return links;
}

// What one generated link of `length` characters takes in memory, as the budget counts it: every record's
// texts are as long as any other's, its index in place of as many capitals.
qint64 LinkBytesOf(const Links& links, qint64 length) {
    const qint64 address = links.properties == 1 ? length : length / 2;
    XMLDictionary::TextRecord pairs{{u"1"_s, u"0"_s + QString(address - 1, u'A')}};
    if (links.properties >= 2)
        pairs.append({u"4"_s, QString(length - address, u'A')});
    return VmDocumentBudget::LinkBytes(VmURL(std::move(pairs)));
}

qint64 LinkBytesOf(const Links& links) {
    return (links.count - 1) * LinkBytesOf(links, links.length) +
           LinkBytesOf(links, links.length + links.extra);
}

// The links with their texts shortened, if need be, until they take no more memory than the budget allows.
Links WithinMemory(Links links, qint64 maxBytes) {
    if (LinkBytesOf(links) <= maxBytes)
        return links;
    links.extra = 0;
    qint64 low = QByteArray::number(links.count).size();
    qint64 high = links.length;
    while (low < high) {
        const qint64 middle = (low + high + 1) / 2;
        links.length = middle;
        if (LinkBytesOf(links) <= maxBytes)
            low = middle;
        else
            high = middle - 1;
    }
    links.length = low;
    return links;
}

QByteArray DefaultGroupsMember() {
    VmUrlManager store(true);
    QByteArray urls;
    QByteArray groups;
    store.SaveToData(urls, groups);
    return groups;
}

// The groups' member with one more Smart Group that holds a list of `markup` / 2 short texts.
QByteArray GroupsMemberWithMarkup(qint64 markup) {
    const QByteArray end = "\n</xmldict>\n";
    QByteArray groups = DefaultGroupsMember();
    groups.chop(end.size());
    groups += "\n\t<key>99</key>\n\t<dict>\n\t\t<key>1</key>\n\t\t<string>Big</string>\n\t\t<key>9</"
              "key>\n\t\t<array>";
    const qint64 items = (markup - XMLDictionary::MarkupCount(groups) - 4) / 2;
    quint32 seed = 11;
    for (qint64 i = 0; i < items; ++i) {
        groups += "\n\t\t\t<string>";
        AppendFiller(groups, 20, seed);
        groups += "</string>";
    }
    groups += "\n\t\t</array>\n\t</dict>" + end;
    return groups;
}

} // namespace

// The budget of documents from the network bounds the whole open of a public collection (reading it, the
// collection it makes, the window that shows it) below 1 GB at its peak. Each document lies just under one
// of the budget's limits in the shape that makes the most of it, its text filled up to the text limit; the
// program opens it the way a user does, in a process of its own whose peak resident set is measured.
class TestAppDocumentBudget : public QObject {
    Q_OBJECT
private:
    static bool InChild() { return qEnvironmentVariableIsSet("VORL_TEST_OPEN_PUBLIC"); }
    static QString BeyondMemoryDocument() { return qEnvironmentVariable("VORL_TEST_BEYOND_MEMORY"); }

    // In the child: opens the document as the user asked for it, with no more memory left to the program
    // than the document's text and a little more, and tells the message and the bug report that came of it.
    static void OpenBeyondMemoryAndReport(const QString& way) {
        App* app = App::Instance();
        app->SetWorkplaceFactory([] { return new WorkplaceWindow; });
        app->MakeDefaultView();
        VmScriptedDialogs dialogs;
        VmScriptedPickers pickers;
        VmTerminatorRecorder terminator;
        QStringList form;
        app->SetBugReportForm(
            [&form](const QString& code, const QString& message) { form << code << message; });
        const QString document = BeyondMemoryDocument();
        bool done = false;
        // Each way runs from the event loop, as a start-up and a menu command do.
        const auto open = [&] {
            // The text of the links' member fits; the links made of it do not. The limit goes again however
            // the open ends.
            struct Scarce {
                rlimit before{};
                Scarce() {
                    getrlimit(RLIMIT_AS, &before);
                    const rlimit scarce{rlim_t(VirtualMiB() + kBeyondMemoryTextMiB * 2) * 1024 * 1024,
                                        before.rlim_max};
                    setrlimit(RLIMIT_AS, &scarce);
                }
                ~Scarce() { setrlimit(RLIMIT_AS, &before); }
            } scarce;
            if (way == u"command line"_s) {
                app->Event_OpenDocument(QFileInfo(document));
            } else {
                pickers.ScriptFile(document);
                MenuBar1::Instance()->Choose(u"FileOpen"_s);
            }
            done = true;
        };
        QSignalSpy opened(app, &App::Opened);
        // Named on the command line, a document is opened at the end of the start-up, as the program does.
        if (way == u"command line"_s) {
            app->RunAfterOpen(open);
            app->Start();
        } else {
            app->Start();
            QVERIFY(opened.wait(10000));
            QTimer::singleShot(0, app, open);
        }
        QTRY_VERIFY_WITH_TIMEOUT(done || !terminator.QuitCodes().isEmpty(), 60000);
        std::printf("VORL_BEYOND %s|%s|%s\n", qPrintable(dialogs.Messages().join(u'/').replace(u'\n', u'~')),
                    qPrintable(form.join(u'/')),
                    qPrintable(QString::number(terminator.QuitCodes().value(0, 0))));
        std::fflush(stdout);
    }

    // The address space this process takes, in MiB.
    static qint64 VirtualMiB() {
        QFile status(u"/proc/self/status"_s);
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmSize:"))
                return line.mid(7).trimmed().split(' ').value(0).toLongLong() / 1024;
        }
        return 0;
    }
    static constexpr qint64 kBeyondMemoryTextMiB = 100;

    // In the child: opens the one public collection the index lists, lets the window show it and tells the
    // peak, the links opened and the message shown, if any, on standard output.
    static void OpenAndReport() {
        App* app = App::Instance();
        app->SetWorkplaceFactory([] { return new WorkplaceWindow; });
        app->MakeDefaultView();
        VmAppHelp::Install(*app);
        VmScriptedDialogs dialogs;
        // Made first, a window of the test's own is the one the command shows.
        if constexpr (VmTestSupport::kSanitized)
            new InternetTVRWindow(ForThisBuild());
        app->MenuOpenFromInternet_Action();
        InternetTVRWindow* window = InternetTVRWindow::Instance();
        auto* list = window->findChild<QListWidget*>(u"TVRListBox"_s);
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 1, 30000);
        list->setCurrentRow(0);
        window->RetrieveInternetTVR();
        QTRY_VERIFY_WITH_TIMEOUT(!window->IsBusy(), 250000);
        VmWorkplace* workplace = app->GetLocalWorkplace();
        const VmUrlManager* store = workplace ? workplace->GetURLManager() : nullptr;
        if (workplace) {
            QVERIFY(QTest::qWaitForWindowExposed(workplace->Window()));
        }
        QTest::qWait(300);
        std::printf("VORL_OPENED %.1f %lld %s\n", PeakMiB(), store ? qint64(store->URLs().size()) : 0LL,
                    dialogs.Shown().isEmpty() ? "" : qPrintable(dialogs.Shown().at(0).message));
        std::fflush(stdout);
    }

private Q_SLOTS:
    void documentBeyondMemory_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("named on the command line") << u"command line"_s;
        QTest::newRow("File > Open") << u"File > Open"_s;
    }

    // A document that does not fit in the memory the program may take ends the program as any severe error
    // does, with the message and the bug report, whichever way the user opened it; never with the C++ run
    // time's abort.
    void documentBeyondMemory() {
        QFETCH(QString, way);
        if (!BeyondMemoryDocument().isEmpty()) {
            OpenBeyondMemoryAndReport(way);
            return;
        }
        if (VmTestSupport::kSanitized)
            QSKIP("the sanitizers reserve address space of their own");
        QVERIFY(GeneratedAsTheWriterWrites());
        const Links links = Filling(200'000, kBeyondMemoryTextMiB * 1024 * 1024);
        QTemporaryDir folder;
        QFile file(folder.filePath(u"big.tvr"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(VmTestSupport::Container(LinksMember(links), DefaultGroupsMember()));
        file.close();
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"VORL_TEST_BEYOND_MEMORY"_s, file.fileName());
        child.setProcessEnvironment(environment);
        QSignalSpy finished(&child, &QProcess::finished);
        child.start(QCoreApplication::applicationFilePath(),
                    VmTestPrograms::ArgumentsAgain(
                        {u"documentBeyondMemory:"_s + QString::fromUtf8(QTest::currentDataTag())}));
        QVERIFY(finished.wait(120000));
        const QByteArray output = child.readAllStandardOutput();
        const QByteArray errors = child.readAllStandardError();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && !errors.contains("terminate called"),
                 errors.constData());
        const qsizetype at = output.indexOf("VORL_BEYOND ");
        QVERIFY2(at >= 0, output.constData());
        const QList<QByteArray> report = output.mid(at + 12, output.indexOf('\n', at) - at - 12).split('|');
        QCOMPARE(
            report.value(0),
            "Due to a severe system error, the application needs to quit.~~Please send a bug report form.");
        QVERIFY2(report.value(1).endsWith("[OOME]"), report.value(1).constData());
        QCOMPARE(report.value(2), "-1");
    }

    void peakOfTheOpen_data() {
        QTest::addColumn<QString>("limit");
        QTest::addColumn<bool>("writerLayout");
        QTest::newRow("text") << u"text"_s << true;
        QTest::newRow("text, read whole") << u"text"_s << false;
        QTest::newRow("links") << u"links"_s << true;
        QTest::newRow("text beside links at their limits") << u"all"_s << true;
        // Links read whole may hold more "<" beside less text: the most text at their "<", the most "<"
        // beside the most text they may have, and the most "<" with as little text as a link may have.
        QTest::newRow("markup of links read whole") << u"markup"_s << false;
        QTest::newRow("markup of links read whole, less text") << u"more markup"_s << false;
        QTest::newRow("markup of links read whole, least text") << u"densest markup"_s << false;
        QTest::newRow("markup of the Smart Groups") << u"groups"_s << true;
    }

    void peakOfTheOpen() {
        if (InChild()) {
            OpenAndReport();
            return;
        }
        QFETCH(QString, limit);
        QFETCH(bool, writerLayout);
        QVERIFY(GeneratedAsTheWriterWrites());
        const VmDocumentBudget budget = ForThisBuild();
        if constexpr (!VmTestSupport::kSanitized) {
            // The program's figures, those the peak is measured at.
            constexpr qint64 kMiB = 1024 * 1024;
            QCOMPARE((QList<qint64>{budget.maxTextBytes, budget.maxLinks, budget.maxLinkBytes,
                                    budget.maxRecordBytes, budget.maxWholeTextBytes, budget.maxMarkup,
                                    budget.maxDownloadBytes}),
                     (QList<qint64>{416 * kMiB, 1'000'000, 320 * kMiB, 4 * kMiB, 96 * kMiB, 2'000'000,
                                    256 * kMiB}));
        }
        // The most "<" links read whole may hold at all, and the most text they may have beside them.
        const qint64 mostMarkup = budget.LinkMarkupAllowed(0);
        const qint64 textBesideMostMarkup = budget.maxWholeTextBytes - 8 * (mostMarkup - budget.maxMarkup);
        QVERIFY(budget.LinkMarkupAllowed(textBesideMostMarkup) == mostMarkup);
        const QByteArray groups =
            limit == u"groups"_s ? GroupsMemberWithMarkup(budget.maxMarkup - 1) : DefaultGroupsMember();
        // The links' member takes the rest of the text, less a little, as far as the links may take it in
        // memory; read whole, no more than that may hold beside its "<".
        qint64 room = (writerLayout ? budget.maxTextBytes - groups.size() : budget.maxWholeTextBytes) - 4096;
        const qint64 emptyMarkup = XMLDictionary::MarkupCount(LinksMember({}));
        qint64 count = 1000;
        if (limit == u"links"_s || limit == u"all"_s) {
            count = budget.maxLinks - 1;
        } else if (limit == u"markup"_s) {
            // A record of two texts holds twelve "<".
            count = (budget.maxMarkup - 1 - emptyMarkup) / 12;
        } else if (limit == u"more markup"_s) {
            count = (mostMarkup - 1 - emptyMarkup) / 12;
            room = textBesideMostMarkup - 4096;
        }
        Links links = WithinMemory(Filling(count, room, writerLayout), budget.maxLinkBytes);
        if (limit == u"densest markup"_s) {
            // A record of one short text holds eight "<".
            count = (mostMarkup - 1 - emptyMarkup) / 8;
            links = {count, 1, QByteArray::number(count).size() + 1, 0, false};
        }
        QVERIFY(links.length >= QByteArray::number(count).size());
        if (limit == u"all"_s) {
            // Each record a text more that fills the member, less the markup of that text.
            const qint64 markup = RecordMarkup(2, true) - RecordMarkup(2, false);
            links.ignored = (room - MemberSize(links)) / links.count - markup;
            QVERIFY(links.ignored > 0);
        }
        QByteArray urls = LinksMember(links);
        const qint64 text = urls.size() + groups.size();
        const qint64 linkBytes = LinkBytesOf(links);
        QVERIFY(text <= budget.maxTextBytes);
        QVERIFY(writerLayout || urls.size() <= budget.maxWholeTextBytes);
        QVERIFY(links.count <= budget.maxLinks);
        QVERIFY(linkBytes <= budget.maxLinkBytes);
        QVERIFY(links.length + links.extra + links.ignored + 200 <= budget.maxRecordBytes);
        const qint64 urlsAllowed = budget.LinkMarkupAllowed(urls.size());
        QVERIFY(XMLDictionary::MarkupCount(groups) <= budget.maxMarkup);
        QVERIFY(writerLayout || XMLDictionary::MarkupCount(urls) <= urlsAllowed);
        // Just under the limit the row is about (and, beside the links, under the text's as well).
        const double near =
            limit == u"text"_s
                ? std::max(double(linkBytes) / double(budget.maxLinkBytes),
                           writerLayout ? 0.0 : double(urls.size()) / double(budget.maxWholeTextBytes))
            : limit == u"links"_s ? double(links.count) / double(budget.maxLinks)
            : limit == u"all"_s   ? std::min(double(text) / double(budget.maxTextBytes),
                                             double(linkBytes) / double(budget.maxLinkBytes))
            // The links take their memory before the text reaches its limit: the most text they leave.
            : limit == u"markup"_s || limit == u"groups"_s
                ? 1.0
                : double(XMLDictionary::MarkupCount(urls)) / double(urlsAllowed);
        QVERIFY2(near > 0.98, qPrintable(QString::number(near)));
        const QByteArray document = VmTestSupport::Container(urls, groups);
        QVERIFY(!document.isEmpty());
        urls = QByteArray();

        VmScriptedHttpServer server;
        server.SetAnswer("/c/big.tvr", VmScriptedHttpServer::Reply(200, document));
        server.SetAnswer(
            "/Vorl/archive.txt",
            VmScriptedHttpServer::Reply(200, "Big\nx\n" + server.BaseUrl().toUtf8() + "/c/big.tvr\n"));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"VORL_TEST_OPEN_PUBLIC"_s, u"1"_s);
        environment.insert(u"VORL_MAKER_SERVER"_s, server.BaseUrl());
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QSignalSpy finished(&child, &QProcess::finished);
        child.start(QCoreApplication::applicationFilePath(),
                    VmTestPrograms::ArgumentsAgain(
                        {u"peakOfTheOpen:"_s + QString::fromUtf8(QTest::currentDataTag())}));
        QVERIFY(finished.wait(280000));
        const QByteArray output = child.readAllStandardOutput();
        const qsizetype at = output.indexOf("VORL_OPENED ");
        QVERIFY2(at >= 0, output.constData());
        const QByteArray report = output.mid(at, output.indexOf('\n', at) - at);
        const QList<QByteArray> words = report.split(' ');
        const double peak = words.value(1).toDouble();
        qInfo("%lld links taking %.1f MiB, %.1f MiB of text (%lld bytes of document): peak %.1f MiB",
              links.count, double(linkBytes) / (1024 * 1024), double(text) / (1024 * 1024),
              qint64(document.size()), peak);
        QVERIFY2(words.value(2).toLongLong() == links.count, report.constData());
        if constexpr (!VmTestSupport::kSanitized)
            QVERIFY2(peak < kPeakLimitMiB, qPrintable(QString::number(peak)));
    }
};

VM_APP_TEST_MAIN(TestAppDocumentBudget)
#include "TestAppDocumentBudget.moc"
