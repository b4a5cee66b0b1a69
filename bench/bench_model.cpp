// Speed of the collection store with the seventeen default Smart Groups at 10,000, 100,000 and 1,000,000
// links (or the counts given as arguments): adding, group queries, look-ups, saving and loading. Each timing
// is printed in wall and CPU time beside its floor, measured in the same run. The floors do the same work in
// its plainest form on the same links:
// - adding: fold the address, look it up in a hash, and when it is new make a record holding the address and
//   its folded form, append it to a list and insert it into the hash;
// - a folder of groups: the groups' filters parsed once, one pass testing each entry against the records'
//   folded address and keywords, keeping a reference to each hit once; "All URLs": one pass copying every
//   record reference;
// - look-ups: fold the asked address and find it in a hash of folded addresses;
// - saving: the records' seven texts written as the same XML elements with their text escaped, the category
//   member likewise, and both deflated at the same level into the same ZIP container in a file that replaces
//   the old one;
// - loading: both members of the same document inflated into buffers of their recorded sizes and parsed in
//   place by pugixml, and per record its texts turned into strings with the address and keywords folded, on
//   one thread (the program may use two, so compare CPU time as well); the buffers and parsed documents are
//   then freed and their pages handed back to the system, as the program does. bench_document_round_trip
//   times the same in fresh processes and reports the memory it leaves;
// - loading a document whose links all share one address (in two cases): the same plain load of that
//   document. Its ratio is held at every size (to 0.6 from 10,000 links), so a cost that grows with the
//   repeats of an address shows as a missed goal, and as a growth beyond the floor's.

#include "model/VmCategory.h"
#include "model/VmUrlManager.h"
#include "model/XMLDictionary.h"

#include "VmBenchPlainLoad.h"
#include "VmBenchPlainSave.h"
#include "VmBenchTiming.h"

#include <QApplication>
#include <QHash>
#include <QStringMatcher>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using VmBench::Report;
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

struct PlainRecord {
    QString address;
    QString folded;
};

void RunAt(int links) {
    // The goals in milliseconds hold up to 100,000 links; past that the ratio to the floor is the measure.
    const auto goal = [links](double ms) {
        return links <= 100'000 ? ms : 0.0;
    };
    const int runs = links >= 1000000 ? 2 : 3;
    QStringList addresses;
    addresses.reserve(links);
    for (int i = 0; i < links; ++i)
        addresses.append(Address(i));
    std::printf("\n== %d links, 17 default Smart Groups\n", links);

    std::unique_ptr<VmUrlManager> store;
    const Timing append = VmBench::Best([&] { store = std::make_unique<VmUrlManager>(false); },
                                        [&] {
                                            for (const QString& address : std::as_const(addresses))
                                                store->AppendUrlIfNew(address);
                                        },
                                        runs);
    QList<std::shared_ptr<PlainRecord>> plainList;
    QHash<QString, PlainRecord*> plainHash;
    const Timing appendFloor = VmBench::Best(
        [&] {
            plainList = {};
            plainHash = {};
        },
        [&] {
            for (const QString& address : std::as_const(addresses)) {
                QString folded = address.toCaseFolded();
                if (plainHash.contains(folded))
                    continue;
                plainList.append(std::make_shared<PlainRecord>(PlainRecord{address, folded}));
                plainHash.insert(std::move(folded), plainList.last().get());
            }
        },
        runs);
    Report("AppendUrlIfNew of every link", append, appendFloor);

    // The collection the rest works on.
    store = std::make_unique<VmUrlManager>(true);
    for (int i = 0; i < links; ++i)
        store->AppendUrl(std::make_shared<VmURL>(addresses[i], u"Title "_s + QString::number(i),
                                                 i % 3 ? u"OS X, software"_s : u"MacOS"_s));
    std::vector<QString> foldedAddresses;
    std::vector<QString> foldedKeywords;
    for (const VmURLPtr& url : store->URLs()) {
        foldedAddresses.push_back(url->FoldedAddress().toString());
        foldedKeywords.push_back(url->FoldedKeywords().toString());
    }

    VmURLList listed;
    const Timing all = VmBench::Best([&] { listed = {}; },
                                     [&] { store->GetURLsForCategoryNamed(u"All URLs"_s, listed); }, runs);
    const Timing copyFloor = VmBench::Best([&] { listed = {}; },
                                           [&] {
                                               listed.reserve(store->URLs().size());
                                               for (const VmURLPtr& url : store->URLs())
                                                   listed.append(url);
                                           },
                                           runs);
    Report("GetURLsForCategoryNamed \"All URLs\"", all, copyFloor, goal(50));

    std::vector<std::pair<std::vector<QStringMatcher>, std::vector<QStringMatcher>>> folder;
    for (int g = 0; g <= store->GetNrOfCategories(); ++g) {
        const VmCategoryPtr group = store->GetCategoryUsingIndex(g);
        if (group->GetProperty(u"1"_s).startsWith(u"Online/"_s))
            folder.emplace_back(VmBench::FilterEntries(group->GetProperty(u"2"_s)),
                                VmBench::FilterEntries(group->GetProperty(u"3"_s)));
    }
    const Timing online = VmBench::Best([&] { listed = {}; },
                                        [&] { store->GetURLsForCategoryNamed(u"Online/"_s, listed); }, runs);
    const qsizetype onlineCount = listed.size();
    VmURLList kept;
    const Timing onlineFloor =
        VmBench::Best([&] { kept = {}; },
                      [&] {
                          std::vector<char> seen(foldedAddresses.size(), 0);
                          for (const auto& [urlEntries, keywordEntries] : folder) {
                              for (size_t i = 0; i < foldedAddresses.size(); ++i) {
                                  if (seen[i])
                                      continue;
                                  bool match = false;
                                  for (const QStringMatcher& entry : urlEntries)
                                      match = match || entry.indexIn(foldedAddresses[i]) >= 0;
                                  for (const QStringMatcher& entry : keywordEntries)
                                      match = match || entry.indexIn(foldedKeywords[i]) >= 0;
                                  if (match) {
                                      seen[i] = 1;
                                      kept.append(store->URLs().at(qsizetype(i)));
                                  }
                              }
                          }
                      },
                      runs);
    Report("GetURLsForCategoryNamed \"Online/\" (4 groups)", online, onlineFloor, goal(50));
    std::printf("    (\"Online/\" lists %lld links, the floor %lld)\n", static_cast<long long>(onlineCount),
                static_cast<long long>(kept.size()));

    QHash<QString, const VmURL*> byAddress;
    for (const VmURLPtr& url : store->URLs())
        byAddress.insert(url->FoldedAddress().toString(), url.get());
    const int step = std::max(1, links / 1000);
    int hits = 0;
    const Timing lookup = VmBench::Best([&] { hits = 0; },
                                        [&] {
                                            for (int i = 0; i < links; i += step)
                                                hits += store->GetUrlUsingURL(addresses[i].toUpper()) ? 1 : 0;
                                        },
                                        runs);
    const Timing lookupFloor =
        VmBench::Best([&] { hits = 0; },
                      [&] {
                          for (int i = 0; i < links; i += step)
                              hits += byAddress.value(addresses[i].toUpper().toCaseFolded()) ? 1 : 0;
                      },
                      runs);
    Report("1,000 GetUrlUsingURL", lookup, lookupFloor, goal(50));

    QTemporaryDir dir;
    const QFileInfo file(dir.filePath(u"bench.tvr"_s));
    const QString plainFile = dir.filePath(u"plain.tvr"_s);
    const Timing save = VmBench::Best([] {}, [&] { store->SaveToFile(file, true); }, runs);
    const Timing saveFloor = VmBench::Best([] {}, [&] { VmBench::PlainSave(*store, plainFile); }, runs);
    Report("SaveToFile", save, saveFloor, goal(1000));

    // Each load goes into a new store, as a window's first document does; dropping the last one is not timed.
    std::unique_ptr<VmUrlManager> loaded;
    const double peakBefore = VmBench::ResidentMegabytes(true);
    const Timing load = VmBench::Best([&] { loaded = std::make_unique<VmUrlManager>(false); },
                                      [&] { loaded->LoadFromFile(file); }, runs);
    std::vector<PlainLink> plainLinks;
    const Timing loadFloor =
        VmBench::Best([&] { plainLinks = {}; }, [&] { plainLinks = PlainLoad(file.filePath()); }, runs);
    Report("LoadFromFile", load, loadFloor, goal(1000));
    std::printf("    (document %.1f MB, plain document %.1f MB; loaded %d links, the floor %zu; peak "
                "resident %.0f MB "
                "before the loads, %.0f MB after)\n",
                double(file.size()) / 1e6, double(QFileInfo(plainFile).size()) / 1e6,
                loaded->GetNrOfURLs() + 1, plainLinks.size(), peakBefore, VmBench::ResidentMegabytes(true));

    // The same number of links all with one address, as a hostile peer or server may send: each is a link
    // of its own, kept in order, and the open costs what any other does, so the ratio holds at every size.
    loaded.reset();
    plainLinks = {};
    const QFileInfo repeatedFile(dir.filePath(u"repeated.tvr"_s));
    {
        // Written by the program's own writer without a store, so that making the document costs the same
        // whatever the store does with repeated addresses.
        VmURLList repeated;
        repeated.reserve(links);
        for (int i = 0; i < links; ++i)
            repeated.append(
                std::make_shared<VmURL>(i % 2 ? u"HTTP://HOST.EXAMPLE.COM/"_s : u"http://host.example.com/"_s,
                                        u"Title "_s + QString::number(i), u"MacOS"_s));
        const std::optional<QByteArray> urls = XMLDictionary::ExportTextRecords(
            links, false,
            [&](qsizetype i, XMLDictionary::TextRecord& pairs) { repeated.at(i)->GetAsTextRecord(pairs); });
        VmBench::PlainWrite(repeatedFile.filePath(),
                            {{u"URLS"_s, urls.value()}, {u"CATS"_s, store->CategoriesData().value()}});
    }
    const Timing repeatedLoad = VmBench::Best([&] { loaded = std::make_unique<VmUrlManager>(false); },
                                              [&] { loaded->LoadFromFile(repeatedFile); }, runs);
    const Timing repeatedFloor = VmBench::Best(
        [&] { plainLinks = {}; }, [&] { plainLinks = PlainLoad(repeatedFile.filePath()); }, runs);
    // No longer than the plain load, and from 10,000 links, where fixed costs no longer count, near what any
    // other document's load takes (a quarter of the floor or so).
    Report("LoadFromFile, every link one address", repeatedLoad, repeatedFloor,
           VmBench::WithinRatio(links >= 10'000 ? 0.6 : 1.0));
    std::printf("    (loaded %d links, the floor %zu; the first found at %lld)\n", loaded->GetNrOfURLs() + 1,
                plainLinks.size(),
                static_cast<long long>(
                    loaded->URLs().indexOf(loaded->GetUrlUsingURL(u"http://host.example.com/"_s))));
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    for (int links : VmBench::SizesFromArguments(argc, argv, {1000, 10000, 100000, 1000000}))
        RunAt(links);
    return 0;
}
