// The network disk's readers of a WebDAV server's PROPFIND answers: the folder listing (depth 1) read into
// the names of the folder's entries, in the order "ls" gives them, the same listing read for the hidden
// uploads the clean-up removes, and the size of one resource (depth 0). An answer in ASCII declared UTF-8
// reads the same declared in another encoding of ASCII markup.
#include "VmFuzzTarget.h"

#include "netdisk/VmPropfindReader.h"
#include "netdisk/VmWebDAVTools.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VmFuzzApplication();
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<qint64> length = VmPropfindReader::ParseContentLength(body);
    VmFuzzRequire(!length || *length >= 0, "a size is never negative");
    const QString folder = QStringLiteral("http://127.0.0.1:8080/alice/Vorl/");
    // The kept inputs name uploads by a mark of no machine: read as this machine's own.
    QByteArray own = body;
    own.replace(".vorl-upload-000000000000-", VmWebDAVTools::UploadPrefix().toUtf8());
    const QStringList uploads = VmPropfindReader::ParseOwnUploads(own, folder, VmWebDAVTools::UploadPrefix());
    VmFuzzRequire(uploads.size() <= own.count("href") + own.count("HREF"),
                  "no more uploads than the answer has");
    for (const QString& name : uploads)
        VmFuzzRequire(name.startsWith(VmWebDAVTools::UploadPrefix()) && !name.contains(u'/') &&
                          !name.contains(u'\\'),
                      "an upload is a hidden document of this program's, directly in the folder");
    const std::atomic<bool> stopped = true;
    QStringList none;
    VmFuzzRequire(!VmPropfindReader::ParseListing(body, folder, none, &stopped) && none.isEmpty(),
                  "a stopped reading reads nothing");
    QStringList names;
    const bool read = VmPropfindReader::ParseListing(body, folder, names);
    // An answer in ASCII is the same answer whatever encoding of ASCII markup its declaration names.
    const QByteArray utf8 = "encoding=\"utf-8\"";
    const qsizetype declared = body.indexOf(utf8);
    if (body.startsWith("<?xml") && declared >= 0 && declared < body.indexOf("?>") &&
        std::all_of(body.cbegin(), body.cend(), [](char c) { return uchar(c) < 0x80; })) {
        static const char* const encodings[] = {"ISO-8859-1", "US-ASCII", "windows-1252", "UTF8"};
        const QByteArray named = "encoding=\"" + QByteArray(encodings[size % 4]) + '"';
        QByteArray other = body;
        other.replace(declared, utf8.size(), named);
        QStringList again;
        VmFuzzRequire(VmPropfindReader::ParseListing(other, folder, again) == read && again == names &&
                          VmPropfindReader::ParseContentLength(other) == length,
                      "an answer in ASCII reads the same in every encoding of ASCII markup");
    }
    if (!read)
        return 0;
    VmFuzzRequire(names.size() <= body.count("href") + body.count("HREF"),
                  "no more names than the answer has");
    for (const QString& name : std::as_const(names))
        VmFuzzRequire(!name.isEmpty() && !name.contains(u'/') && !name.startsWith(u'.'),
                      "a name is one visible entry of the folder");
    QStringList sorted = names;
    VmWebDAVTools::SortNames(sorted);
    QStringList again = sorted;
    VmWebDAVTools::SortNames(again);
    VmFuzzRequire(again == sorted && sorted.size() == names.size(), "sorting keeps every name and settles");
    return 0;
}
