// Collections of 1,000, 10,000, 100,000 and 1,000,000 links (or the counts given as arguments) saved and
// opened again: the document the writer makes must read back whole, and both steps stay within a small factor
// of their floors in wall and CPU time. Opening also reports what it leaves in memory.
//
// Floors, each the same work in its plainest form:
// - save: the same link records formatted as the same XML text with plain appends, deflated at the same
//   level, and written to a file;
// - open: the same document file, both members inflated into buffers of their recorded sizes and parsed in
//   place by pugixml, and per record its texts turned into strings with the address and keywords folded, kept
//   in a plain array, on one thread (the program may use two, so compare CPU time as well); the buffers and
//   the parsed documents are then freed and their pages handed back to the system;
// - memory: the bytes of the texts themselves, the links' addresses, titles and keywords and the Smart
//   Groups' texts as UTF-16. The resident set the open leaves is held to 2.5 times that at 1,000,000 links.
//
// Every open, and every run of its floor, goes in a child process of its own, so that neither inherits the
// other's heap and each has its own peak. Memory is counted from the moment before the open in that child:
// "resident" is what the process holds once the open has returned ("anonymous" the part of it not mapped from
// files, which leaves out the libraries' code), "peak" the most it held meanwhile, "live" the bytes the
// allocator has handed out and not had back (the data the open made).

#include "model/VmUrlManager.h"
#include "model/XMLDictionary.h"

#include "VmBenchPlainLoad.h"
#include "VmBenchTiming.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <pugixml.hpp>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>
#include <quazipnewinfo.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using VmBench::Timing;

using VmBench::PlainLink;
using VmBench::PlainLoad;

namespace {

QString Address(int i) {
    static const QString kinds[] = {u".html"_s, u".jpg"_s, u".dmg"_s, u".rss"_s,
                                    u"/"_s,     u".mov"_s, u".pdf"_s};
    return u"http://host"_s + QString::number(i % 997) + u".example.com/path/"_s + QString::number(i) +
           kinds[i % 7];
}
QString Title(int i) {
    return u"Page number "_s + QString::number(i);
}
QString Keywords(int i) {
    return i % 3 ? u"work, later"_s : QString();
}

// The save floor's text: the records' pairs in the document's layout, without any escaping checks.
QByteArray PlainText(const VmUrlManager& store) {
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xmldict version=\"1.1\">";
    XMLDictionary::TextRecord pairs;
    for (int i = 0; i <= store.GetNrOfURLs(); ++i) {
        text += "\n\t<key>" + QByteArray::number(i) + "</key>\n\t<dict>";
        pairs.clear();
        store.GetUrlUsingIndex(i)->GetAsTextRecord(pairs);
        for (const auto& [key, value] : std::as_const(pairs))
            text += "\n\t\t<key>" + key.toUtf8() + "</key>\n\t\t<string>" + value.toUtf8() + "</string>";
        text += "\n\t</dict>";
    }
    return text + "\n</xmldict>\n";
}

// What one open in a child process measured; memory in MB over the child's resident set before the open.
struct Opened {
    Timing timing;
    double resident = 0;
    double anonymous = 0;
    double peak = 0;
    double live = 0;
    bool whole = false;
};

// The part of the resident set that is not mapped from files (the libraries' code a fresh process maps in as
// it first runs it).
double AnonymousMegabytes() {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

double AllocatedMegabytes() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// Runs `open` in a child process, then `whole` to tell whether what it read is whole.
Opened InChild(const std::function<void()>& open, const std::function<bool()>& whole) {
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // Starts the peak afresh at the resident set of now.
        if (QFile clear(u"/proc/self/clear_refs"_s); clear.open(QIODevice::WriteOnly))
            clear.write("5");
        Opened opened;
        const double residentBefore = VmBench::ResidentMegabytes();
        const double anonymousBefore = AnonymousMegabytes();
        const double allocatedBefore = AllocatedMegabytes();
        opened.timing = VmBench::TimeOf(open);
        opened.resident = VmBench::ResidentMegabytes() - residentBefore;
        opened.anonymous = AnonymousMegabytes() - anonymousBefore;
        opened.peak = VmBench::ResidentMegabytes(true) - residentBefore;
        opened.live = AllocatedMegabytes() - allocatedBefore;
        opened.whole = whole();
        const bool written = write(channel[1], &opened, sizeof opened) == ssize_t(sizeof opened);
        _exit(written ? 0 : 1);
    }
    close(channel[1]);
    Opened opened;
    const bool read = child > 0 && ::read(channel[0], &opened, sizeof opened) == ssize_t(sizeof opened);
    close(channel[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    if (!read)
        opened.whole = false;
    return opened;
}

// The store's own links come first, then the benchmark's.
bool LoadedWhole(const VmUrlManager& loaded, int defaults, int groups, int links) {
    if (loaded.GetNrOfURLs() + 1 != defaults + links || loaded.GetNrOfCategories() + 1 != groups)
        return false;
    for (int i = 0; i < links; ++i) {
        const VmURLPtr url = loaded.GetUrlUsingIndex(defaults + i);
        if (url->GetProperty(u"1"_s) != Address(i) || url->GetProperty(u"3"_s) != Title(i) ||
            url->GetProperty(u"4"_s) != Keywords(i) || url->GetProperty(u"5"_s) != u"Never"_s)
            return false;
    }
    return loaded.GetUrlUsingURL(Address(links / 2).toUpper()) ==
           loaded.GetUrlUsingIndex(defaults + links / 2);
}

// The bytes of the texts a collection holds, as UTF-16: the links' addresses, titles and keywords, and the
// Smart Groups' texts.
qint64 TextBytes(const VmUrlManager& store) {
    qint64 characters = 0;
    for (const VmURLPtr& url : store.URLs()) {
        for (const QString& key : {u"1"_s, u"3"_s, u"4"_s})
            characters += url->PropertyView(key).size();
    }
    for (int g = 0; g <= store.GetNrOfCategories(); ++g) {
        const VmCategoryPtr group = store.GetCategoryUsingIndex(g);
        for (const QString& key : {u"1"_s, u"2"_s, u"3"_s, u"4"_s})
            characters += group->GetProperty(key).size();
    }
    return characters * 2;
}

bool RunAt(int links, const QTemporaryDir& dir, const QFileInfo& warmFile) {
    const int runs = links >= 1000000 ? 2 : 3;
    const QFileInfo file(dir.filePath(u"collection.tvr"_s));
    const QString floorFile = dir.filePath(u"floor.zip"_s);
    std::printf("\n== %d links\n", links);

    bool saved = false;
    int defaults = 0;
    int groups = 0;
    qint64 textBytes = 0;
    {
        // The default links and Smart Groups, then the benchmark's links.
        VmUrlManager store(true);
        defaults = store.GetNrOfURLs() + 1;
        groups = store.GetNrOfCategories() + 1;
        for (int i = 0; i < links; ++i)
            store.AppendUrl(std::make_shared<VmURL>(Address(i), Title(i), Keywords(i)));
        textBytes = TextBytes(store);
        const Timing save = VmBench::TimeOf([&] { saved = store.SaveToFile(file, true); });
        const Timing saveFloor = VmBench::TimeOf([&] {
            const QByteArray text = PlainText(store);
            QuaZip zip(floorFile);
            zip.open(QuaZip::mdCreate);
            QuaZipFile member(&zip);
            member.open(QIODevice::WriteOnly, QuaZipNewInfo(u"URLS"_s), nullptr, 0, Z_DEFLATED, 1);
            member.write(text);
            member.close();
            zip.close();
        });
        VmBench::Report("SaveToFile", save, saveFloor);
    }
    // The opens start from a process that holds no collection, and in which both ways of opening have run
    // once, so that a child's clock sees no first-use costs of the libraries.
    {
        VmUrlManager warm(false);
        warm.LoadFromFile(warmFile);
        PlainLoad(warmFile.filePath());
    }
    malloc_trim(0);

    // The fastest of a few runs by wall time, the program's and the floor's taking turns.
    Opened load;
    Opened floor;
    load.timing.wallMs = floor.timing.wallMs = 1e300;
    bool loadWhole = true;
    bool floorWhole = true;
    for (int run = 0; run < runs; ++run) {
        std::unique_ptr<VmUrlManager> loaded;
        bool read = false;
        const Opened one = InChild(
            [&] {
                loaded = std::make_unique<VmUrlManager>(false);
                read = loaded->LoadFromFile(file);
            },
            [&] { return read && LoadedWhole(*loaded, defaults, groups, links); });
        std::vector<PlainLink> plainLinks;
        const Opened plain = InChild([&] { plainLinks = PlainLoad(file.filePath()); },
                                     [&] { return plainLinks.size() == size_t(defaults + links); });
        loadWhole = loadWhole && one.whole;
        floorWhole = floorWhole && plain.whole;
        if (one.timing.wallMs < load.timing.wallMs)
            load = one;
        if (plain.timing.wallMs < floor.timing.wallMs)
            floor = plain;
    }
    VmBench::Report("LoadFromFile", load.timing, floor.timing);
    const double megabyte = 1024.0 * 1024.0;
    VmBench::ReportMemory("resident after LoadFromFile / texts", load.resident, double(textBytes) / megabyte,
                          links >= 1000000 ? 2.5 : 0);
    std::printf(
        "    document %.1f MB; saved %s, read back %s; %.0f bytes of text per link, %.0f resident; memory "
        "over "
        "the process before the open:\n"
        "    load  resident %7.1f MB (anonymous %7.1f)  peak %7.1f MB  live %7.1f MB\n"
        "    floor resident %7.1f MB (anonymous %7.1f)  peak %7.1f MB  live %7.1f MB | peak ratio %5.2f\n",
        double(file.size()) / 1e6, saved ? "yes" : "NO", loadWhole ? "whole" : "NOT WHOLE",
        double(textBytes) / (defaults + links), load.resident * megabyte / (defaults + links), load.resident,
        load.anonymous, load.peak, load.live, floor.resident, floor.anonymous, floor.peak, floor.live,
        VmBench::Ratio(load.peak, floor.peak));
    return saved && loadWhole && floorWhole;
}
} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QFileInfo warmFile(dir.filePath(u"warm.tvr"_s));
    VmUrlManager(true).SaveToFile(warmFile, true);
    bool whole = true;
    for (int links : VmBench::SizesFromArguments(argc, argv, {1000, 10000, 100000, 1000000}))
        whole = RunAt(links, dir, warmFile) && whole;
    return whole ? 0 : 1;
}
