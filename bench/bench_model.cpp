// Speed of the collection store at 100,000 links with the seventeen default Smart Groups: adding, group
// queries, saving and loading. Each time is printed with its ratio to a floor measured in the same run.

#include "model/VmUrlManager.h"
#include "model/XMLDictionary.h"

#include "VmBenchTiming.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTemporaryDir>

#include <pugixml.hpp>

#include <cstdio>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr int kLinks = 100000;

// The best of three runs, in milliseconds.
double Measure(const std::function<void()>& setUp, const std::function<void()>& work) {
    return VmBench::Measure(setUp, work, 3);
}

void Report(const char* what, double ms, double floorMs, const char* floorName) {
    std::printf("%-44s %9.1f ms   floor %-32s %8.1f ms   ratio %6.2f\n", what, ms, floorName, floorMs,
                floorMs > 0 ? ms / floorMs : 0.0);
}

QString Address(int i) {
    static const QString kinds[] = {u".html"_s, u".jpg"_s, u".dmg"_s, u".rss"_s,
                                    u"/"_s,     u".mov"_s, u".pdf"_s};
    return u"http://host"_s + QString::number(i % 997) + u".example.com/path/"_s + QString::number(i) +
           kinds[i % 7];
}

struct XmlBytes : pugi::xml_writer {
    QByteArray bytes;
    void write(const void* data, size_t size) override {
        bytes.append(static_cast<const char*>(data), qsizetype(size));
    }
};
} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QStringList addresses;
    addresses.reserve(kLinks);
    for (int i = 0; i < kLinks; ++i)
        addresses.append(Address(i));

    std::printf("%d links, 17 default Smart Groups\n", kLinks);

    // Adding: the floor is a hash of the same folded addresses.
    std::unique_ptr<VmUrlManager> store;
    const double append = Measure([&] { store = std::make_unique<VmUrlManager>(false); },
                                  [&] {
                                      for (const QString& address : addresses)
                                          store->AppendUrlIfNew(address);
                                  });
    QHash<QString, int> plain;
    const double appendFloor = Measure([&] { plain = {}; },
                                       [&] {
                                           for (int i = 0; i < kLinks; ++i)
                                               plain.insert(addresses[i].toCaseFolded(), i);
                                       });
    Report("100,000 AppendUrlIfNew into an empty store", append, appendFloor, "QHash insert of folded text");

    // The collection the rest works on.
    store = std::make_unique<VmUrlManager>(true);
    for (int i = 0; i < kLinks; ++i)
        store->AppendUrl(std::make_shared<VmURL>(addresses[i], u"Title "_s + QString::number(i),
                                                 i % 3 ? u"OS X, software"_s : u"MacOS"_s));

    // Group queries: the floor is one pass copying every record into a list.
    VmURLList listed;
    const double copyFloor = Measure([&] { listed = {}; },
                                     [&] {
                                         for (const VmURLPtr& url : store->URLs())
                                             listed.append(url);
                                     });
    const double all =
        Measure([&] { listed = {}; }, [&] { store->GetURLsForCategoryNamed(u"All URLs"_s, listed); });
    Report("GetURLsForCategoryNamed \"All URLs\"", all, copyFloor, "copy of the list");
    const double folder =
        Measure([&] { listed = {}; }, [&] { store->GetURLsForCategoryNamed(u"Online/"_s, listed); });
    Report("GetURLsForCategoryNamed \"Online/\" (4 groups)", folder, copyFloor, "copy of the list");
    std::printf("    (\"Online/\" lists %lld links)\n", static_cast<long long>(listed.size()));
    const double lookup = Measure([] {},
                                  [&] {
                                      for (int i = 0; i < kLinks; i += 100)
                                          (void)store->GetUrlUsingURL(addresses[i].toUpper());
                                  });
    Report("1,000 GetUrlUsingURL", lookup, appendFloor / 100, "1,000 hash inserts");

    // Saving and loading: the floor is pugixml writing and parsing the same XML bytes in memory.
    QTemporaryDir dir;
    const QFileInfo file(dir.filePath(u"bench.tvr"_s));
    const double save = Measure([] {}, [&] { store->SaveToFile(file, true); });
    QString urlText;
    QString categoryText;
    store->SaveToString(urlText, categoryText);
    const QByteArray urlBytes = urlText.toUtf8();
    const QByteArray categoryBytes = categoryText.toUtf8();
    pugi::xml_document urlDocument;
    pugi::xml_document categoryDocument;
    const auto parse = [&] {
        urlDocument.load_buffer(urlBytes.constData(), size_t(urlBytes.size()),
                                pugi::parse_default | pugi::parse_ws_pcdata);
        categoryDocument.load_buffer(categoryBytes.constData(), size_t(categoryBytes.size()),
                                     pugi::parse_default | pugi::parse_ws_pcdata);
    };
    parse();
    const double saveFloor = Measure([] {},
                                     [&] {
                                         XmlBytes out;
                                         out.bytes.reserve(urlBytes.size() + categoryBytes.size());
                                         urlDocument.save(out, "", pugi::format_raw);
                                         categoryDocument.save(out, "", pugi::format_raw);
                                     });
    Report("SaveToFile", save, saveFloor, "pugixml writing in memory");
    // Each load goes into a new store, as a window's first document does; dropping the last one is not timed.
    std::unique_ptr<VmUrlManager> loaded;
    const double load =
        Measure([&] { loaded = std::make_unique<VmUrlManager>(false); }, [&] { loaded->LoadFromFile(file); });
    const double loadFloor = Measure([] {}, parse);
    Report("LoadFromFile", load, loadFloor, "pugixml parsing in memory");
    std::printf("    (document %.1f MB, URLS member %.1f MB; loaded %d links)\n", double(file.size()) / 1e6,
                double(urlBytes.size()) / 1e6, loaded->GetNrOfURLs() + 1);
    std::printf(
        "goals: look-ups and group queries under 50 ms; save and load under 1 s and within 3x their floor\n");
    return 0;
}
