// A collection of 1,000,000 links saved and opened again: the document the writer makes must read back whole,
// and both steps stay within a small factor of their floors. Wall and CPU time are printed for each.
//
// Floors, each the same work in its plainest form:
// - save: the same link records formatted as the same XML text with plain appends, deflated at the same
//   level, and written to a file;
// - open: the file read, inflated and parsed in place by pugixml, with each record's texts converted to
//   QString, which every reader of this format must do.

#include "model/VmUrlManager.h"
#include "model/XMLDictionary.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <pugixml.hpp>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <cstdio>
#include <ctime>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr int kLinks = 1'000'000;

struct Times {
    double wall = 0;
    double cpu = 0;
};

double CpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

Times Time(const std::function<void()>& work) {
    QElapsedTimer wall;
    const double cpu = CpuMilliseconds();
    wall.start();
    work();
    return {double(wall.nsecsElapsed()) / 1e6, CpuMilliseconds() - cpu};
}

void Report(const char* what, const Times& times, const Times& floor) {
    std::printf("%-24s wall %9.1f ms  cpu %9.1f ms   floor wall %9.1f ms  cpu %9.1f ms   ratio wall %5.2f  "
                "cpu %5.2f\n",
                what, times.wall, times.cpu, floor.wall, floor.cpu, times.wall / floor.wall,
                times.cpu / floor.cpu);
}

QString Address(int i) {
    static const QString kinds[] = {u".html"_s, u".jpg"_s, u".dmg"_s, u".rss"_s,
                                    u"/"_s,     u".mov"_s, u".pdf"_s};
    return u"http://host"_s + QString::number(i % 997) + u".example.com/path/"_s + QString::number(i) +
           kinds[i % 7];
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
} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QFileInfo file(dir.filePath(u"million.tvr"_s));
    const QString floorFile = dir.filePath(u"floor.zip"_s);

    VmUrlManager store;
    for (int i = 0; i < kLinks; ++i)
        store.AppendUrl(std::make_shared<VmURL>(Address(i), u"Page number "_s + QString::number(i),
                                                i % 3 ? u"work, later"_s : QString()));
    std::printf("%d links\n", store.GetNrOfURLs() + 1);

    bool saved = false;
    const Times save = Time([&] { saved = store.SaveToFile(file, true); });
    const Times saveFloor = Time([&] {
        const QByteArray text = PlainText(store);
        QuaZip zip(floorFile);
        zip.open(QuaZip::mdCreate);
        QuaZipFile member(&zip);
        member.open(QIODevice::WriteOnly, QuaZipNewInfo(u"URLS"_s), nullptr, 0, Z_DEFLATED, 1);
        member.write(text);
        member.close();
        zip.close();
    });

    VmUrlManager loaded;
    bool read = false;
    const Times load = Time([&] { read = loaded.LoadFromFile(file); });
    qint64 floorTexts = 0;
    const Times loadFloor = Time([&] {
        QuaZip zip(floorFile);
        zip.open(QuaZip::mdUnzip);
        zip.setCurrentFile(u"URLS"_s);
        QuaZipFile member(&zip);
        member.open(QIODevice::ReadOnly);
        QByteArray text = member.readAll();
        member.close();
        pugi::xml_document document;
        document.load_buffer_inplace(text.data(), size_t(text.size()));
        for (pugi::xml_node node : document.document_element().children("dict"))
            for (pugi::xml_node pair : node.children())
                floorTexts += QString::fromUtf8(pair.child_value()).size();
    });

    const bool whole = read && loaded.GetNrOfURLs() == store.GetNrOfURLs() &&
                       loaded.GetUrlUsingIndex(kLinks - 1)->GetProperty(u"1"_s) == Address(kLinks - 1) &&
                       loaded.GetUrlUsingURL(Address(kLinks / 2)) == loaded.GetUrlUsingIndex(kLinks / 2);
    std::printf("document %.1f MB on disk; saved %s, read back %s\n", double(file.size()) / 1e6,
                saved ? "yes" : "NO", whole ? "whole" : "NOT WHOLE");
    Report("SaveToFile 1M", save, saveFloor);
    Report("LoadFromFile 1M", load, loadFloor);
    return saved && whole && floorTexts > 0 ? 0 : 1;
}
