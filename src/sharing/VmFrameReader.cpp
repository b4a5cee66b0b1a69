#include "sharing/VmFrameReader.h"

#include <limits>

namespace {

// A field of digits from `start` up to the separator: its value and where the separator stands, -1 while the
// buffer ends first; false for anything but 1 to kMaxDigits digits before the separator.
bool ReadField(const QByteArray& buffer, qsizetype start, char separator, qint64& value, qsizetype& at) {
    value = 0;
    at = -1;
    const qsizetype end = buffer.size();
    for (qsizetype i = start; i < end; ++i) {
        const char c = buffer.at(i);
        if (c == separator) {
            if (i == start)
                return false;
            at = i;
            return true;
        }
        if (c < '0' || c > '9' || i - start >= VmFrameReader::kMaxDigits)
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

} // namespace

VmFrameReader::Status VmFrameReader::Peek(const QByteArray& buffer, Frame& frame) {
    qint64 command = 0;
    qsizetype at = -1;
    if (!ReadField(buffer, 0, '@', command, at) || command > std::numeric_limits<qint32>::max())
        return Status::Malformed;
    if (at < 0)
        return Status::Incomplete;
    qint64 length = 0;
    qsizetype equals = -1;
    if (!ReadField(buffer, at + 1, '=', length, equals) || length > kMaxPayload)
        return Status::Malformed;
    if (equals < 0)
        return Status::Incomplete;
    if (buffer.size() - (equals + 1) < length)
        return Status::Incomplete;
    frame.command = qint32(command);
    frame.payload = buffer.mid(equals + 1, qsizetype(length));
    frame.frameSize = equals + 1 + qsizetype(length);
    return Status::Complete;
}

QByteArray VmFrameReader::Make(qint32 command, const QByteArray& payload) {
    QByteArray frame = QByteArray::number(command);
    frame.reserve(frame.size() + 12 + payload.size());
    frame.append('@').append(QByteArray::number(payload.size())).append('=').append(payload);
    return frame;
}
