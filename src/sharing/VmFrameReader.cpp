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

// The head at the front of the buffer: the command, where the payload starts and its length.
VmFrameReader::Status ReadHead(const QByteArray& buffer, qint32& command, qsizetype& payloadAt,
                               qsizetype& length) {
    using VmFrameReader::Status;
    qint64 number = 0;
    qsizetype at = -1;
    if (!ReadField(buffer, 0, '@', number, at) || number > std::numeric_limits<qint32>::max())
        return Status::Malformed;
    if (at < 0)
        return Status::Incomplete;
    command = qint32(number);
    qsizetype equals = -1;
    if (!ReadField(buffer, at + 1, '=', number, equals) || number > VmFrameReader::kMaxPayload)
        return Status::Malformed;
    if (equals < 0)
        return Status::Incomplete;
    payloadAt = equals + 1;
    length = qsizetype(number);
    return Status::Complete;
}

// Whether the buffer starts with a whole frame; if so, its command and size are filled in and where its
// payload lies is told, the payload itself left to the caller.
VmFrameReader::Status WholeFrame(const QByteArray& buffer, VmFrameReader::Frame& frame, qsizetype& payloadAt,
                                 qsizetype& length) {
    using VmFrameReader::Status;
    qint32 command = 0;
    const Status head = ReadHead(buffer, command, payloadAt, length);
    if (head != Status::Complete)
        return head;
    frame.frameSize = payloadAt + length;
    if (buffer.size() < frame.frameSize)
        return Status::Incomplete;
    frame.command = command;
    return Status::Complete;
}

} // namespace

VmFrameReader::Status VmFrameReader::Peek(const QByteArray& buffer, Frame& frame) {
    qsizetype payloadAt = 0;
    qsizetype length = 0;
    const Status whole = WholeFrame(buffer, frame, payloadAt, length);
    if (whole == Status::Complete)
        frame.payload = buffer.mid(payloadAt, length);
    return whole;
}

VmFrameReader::Status VmFrameReader::Take(QByteArray& buffer, Frame& frame) {
    qsizetype payloadAt = 0;
    qsizetype length = 0;
    const Status whole = WholeFrame(buffer, frame, payloadAt, length);
    if (whole != Status::Complete)
        return whole;
    // The smaller part is copied: a payload smaller than what follows it (a run of short frames), else
    // what follows, and the payload keeps the buffer: the bytes copied never exceed the payloads taken.
    if (length < buffer.size() - frame.frameSize) {
        frame.payload = buffer.mid(payloadAt, length);
        buffer.remove(0, frame.frameSize);
        return Status::Complete;
    }
    QByteArray rest = buffer.sliced(frame.frameSize);
    buffer.truncate(frame.frameSize);
    buffer.remove(0, payloadAt);
    frame.payload = std::move(buffer);
    buffer = std::move(rest);
    return Status::Complete;
}

QByteArray VmFrameReader::Make(qint32 command, const QByteArray& payload) {
    QByteArray frame = QByteArray::number(command);
    frame.reserve(frame.size() + 12 + payload.size());
    frame.append('@').append(QByteArray::number(payload.size())).append('=').append(payload);
    return frame;
}
