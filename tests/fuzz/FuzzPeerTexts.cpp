// The collection texts a peer sends over the transfer connection: the two payloads as they arrive (Base64),
// unpacked as the sharing manager unpacks them, then read as the peer's remote collection window reads them,
// within the network budget. The first byte of the input says whether the rest is the payloads as sent
// (bit 0 set) or the texts to be packed as a peer packs them; the two are split at the first NUL.
#include "VmFuzzTarget.h"

#include "model/VmUrlManager.h"
#include "sharing/VmSharingManager.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VmFuzzApplication();
    if (size == 0)
        return 0;
    const bool asSent = data[0] & 1;
    const char* text = reinterpret_cast<const char*>(data) + 1;
    const size_t rest = size - 1;
    const void* nul = std::memchr(text, 0, rest);
    const size_t split = nul ? size_t(static_cast<const char*>(nul) - text) : rest;
    const QByteArray urls(text, qsizetype(split));
    const QByteArray categories =
        split < rest ? QByteArray(text + split + 1, qsizetype(rest - split - 1)) : QByteArray();

    const auto payload = [asSent](const QByteArray& bytes) {
        if (asSent)
            return bytes;
        const QByteArray packed = VmSharingManager::PackBytes(bytes);
        VmFuzzRequire(VmSharingManager::UnpackBytes(packed) == bytes, "what is packed unpacks the same");
        return packed;
    };
    const QByteArray urlText = VmSharingManager::UnpackBytes(payload(urls));
    const QByteArray categoryText = VmSharingManager::UnpackBytes(payload(categories));
    VmUrlManager collection;
    const int urlsBefore = collection.GetNrOfURLs();
    const int categoriesBefore = collection.GetNrOfCategories();
    if (collection.LoadFromData(urlText, categoryText) != VmDocumentOutcome::Read)
        VmFuzzRequire(collection.GetNrOfURLs() == urlsBefore &&
                          collection.GetNrOfCategories() == categoriesBefore,
                      "texts that do not load leave the collection as it was");
    return 0;
}
