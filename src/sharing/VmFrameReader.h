#pragma once

#include <QByteArray>

// The frames of the collection transfer: the command in decimal, "@", the payload length in decimal, "=",
// and the payload. Command and length are 1 to 10 digits; the command fits a signed 32-bit number and the
// length is at most kMaxPayload. Anything else is malformed, and the connection that sent it is closed.
namespace VmFrameReader {

constexpr qint64 kMaxPayload = qint64(64) * 1024 * 1024;
constexpr int kMaxDigits = 10;

enum class Status { Incomplete, Complete, Malformed };

struct Frame {
    qint32 command = 0;
    QByteArray payload;
    // Bytes from the start of the buffer to the end of the payload; known while the payload is incomplete
    // once the head has arrived.
    qsizetype frameSize = 0;
};

// Looks at the front of the buffer: a complete frame, not yet one, or bytes that never become one.
Status Peek(const QByteArray& buffer, Frame& frame);
// As Peek, and a complete frame is cut off the buffer; its payload keeps the buffer's memory, not a copy.
Status Take(QByteArray& buffer, Frame& frame);
// The frame's bytes.
QByteArray Make(qint32 command, const QByteArray& payload);

} // namespace VmFrameReader
