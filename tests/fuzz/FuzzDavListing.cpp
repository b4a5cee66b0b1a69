// The network disk's folder listing: a WebDAV server's answer to PROPFIND of depth 1, read into the names of
// the folder's entries.
#include "VmFuzzTarget.h"

#include "netdisk/VmWebDAVTools.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VmFuzzApplication();
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList names;
    const bool listed =
        VmWebDAVTools::ParseListing(body, QStringLiteral("http://127.0.0.1:8080/alice/Vorl/"), names);
    if (!listed)
        return 0;
    VmFuzzRequire(names.size() <= body.count("href") + body.count("HREF"),
                  "no more names than the answer has");
    for (const QString& name : std::as_const(names))
        VmFuzzRequire(!name.isEmpty() && !name.contains(u'/') && !name.startsWith(u'.'),
                      "a name is one visible entry of the folder");
    return 0;
}
