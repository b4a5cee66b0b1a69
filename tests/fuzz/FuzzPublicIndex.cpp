// The index of public collections on the maker's server: the answer read as an index (or refused as none),
// its entries, its signature and the addresses fetched for them.
#include "VmFuzzTarget.h"

#include "netdisk/VmPublicIndex.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VmFuzzApplication();
    const QByteArray index(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<VmPublicIndex::Entry> entries = VmPublicIndex::Parse(index);
    VmFuzzRequire(entries.size() <= (index.count('\n') + 1) / 3, "an entry takes three lines");
    for (const VmPublicIndex::Entry& entry : entries) {
        VmFuzzRequire(!entry.title.contains(u'\n') && !entry.url.contains(u'\n'),
                      "an entry's texts are lines");
        const QString address = VmPublicIndex::FetchAddress(entry.url);
        VmFuzzRequire(address == entry.url || address + u'\r' == entry.url,
                      "the address fetched is the line without its one carriage return");
    }
    if (const std::optional<QList<VmPublicIndex::Entry>> read = VmPublicIndex::Read(index)) {
        // The usable ones, each of them an entry of the index, in its order.
        qsizetype next = 0;
        for (const VmPublicIndex::Entry& entry : *read) {
            while (next < entries.size() &&
                   (entries[next].title != entry.title || entries[next].url != entry.url)) {
                ++next;
            }
            VmFuzzRequire(next < entries.size(), "an index read keeps entries of the index, in their order");
            ++next;
        }
        VmFuzzRequire(!read->isEmpty(), "an index read has an entry");
        for (const VmPublicIndex::Entry& entry : *read) {
            const QUrl address(VmPublicIndex::FetchAddress(entry.url));
            VmFuzzRequire(!address.host().isEmpty() &&
                              (address.scheme() == u"http" || address.scheme() == u"https"),
                          "every entry of an index read names a web address to fetch");
        }
    }
    const QString signature = VmPublicIndex::Signature(index);
    VmFuzzRequire(signature.size() == 24 && signature == VmPublicIndex::Signature(index),
                  "the signature is 24 characters and the same for the same index");
    return 0;
}
