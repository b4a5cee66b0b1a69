// One member of a collection document: the links' records (fast reader, general reader as fall-back) and the
// groups' dictionary.
#include "VmFuzzTarget.h"

#include "model/VmURL.h"
#include "model/XMLDictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    VmDictionary other;
    QList<std::shared_ptr<VmURL>> urls;
    XMLDictionary::LoadTextRecords(
        bytes,
        [&](qsizetype count) {
            urls.resize(count);
            return true;
        },
        [&](qsizetype i, XMLDictionary::TextRecord& pairs) {
            urls[i] = std::make_shared<VmURL>(std::move(pairs));
        },
        other);
    VmDictionary groups;
    XMLDictionary::LoadXMLData(groups, bytes);
    return 0;
}
