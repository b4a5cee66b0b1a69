// The movie atom reader of the media inspector: the top-level atoms, the movie atom and its user data, with
// the eighteen item types the inspector asks for.
#include "VmFuzzTarget.h"

#include "media/VmQTUserData.h"

#include <QBuffer>

namespace {

QList<QByteArray> WantedTypes() {
    QList<QByteArray> types;
    for (const char* letters : {"ART", "alb", "trk", "chp", "gen", "prd", "prf", "wrt", "dir", "src", "day",
                                "ed1", "inf", "nam", "cpy", "fmt", "req", "dis"})
        types.append(QByteArray("\xA9") + letters);
    return types;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QList<QByteArray> wanted = WantedTypes();
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), qsizetype(size));
    buffer.open(QIODevice::ReadOnly);
    const VmMovieOpen first = VmQTUserData::Read(buffer, wanted);
    // Three lists are walked (the top level, the movie, its user data); read-ahead may overlap a little, but
    // nothing is read over and over.
    VmFuzzRequire(first.bytesRead <= 6 * qint64(size) + 64, "reads no more than a few times the file");
    VmFuzzRequire((first.status == VmMovieOpen::Status::Ok) == first.reason.isEmpty(),
                  "a movie has no reason, anything else has one");
    VmFuzzRequire(first.status != VmMovieOpen::Status::Unreadable, "a buffer is always readable");
    if (first.userData) {
        VmFuzzRequire(first.status == VmMovieOpen::Status::Ok, "only a movie has user data");
        for (const QByteArray& type : wanted) {
            const std::optional<QByteArray> item = first.userData->GetUserData(type);
            VmFuzzRequire(!item || item->size() <= VmQTUserData::kMaxItemBytes,
                          "an item stays within its cap");
        }
    }
    const VmMovieOpen second = VmQTUserData::Read(buffer, wanted);
    VmFuzzRequire(second.status == first.status && second.bytesRead == first.bytesRead &&
                      second.userData.has_value() == first.userData.has_value(),
                  "the same file reads the same twice");
    return 0;
}
