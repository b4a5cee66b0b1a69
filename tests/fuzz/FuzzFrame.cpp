// The frame reader of the collection transfer: a TCP stream of frames ("command@length=payload") as it
// arrives in pieces. The first byte of the input sets the pieces' sizes, the rest is the stream.
#include "VmFuzzTarget.h"

#include "sharing/VmFrameReader.h"

#include <QList>

namespace {

struct Read {
    QList<VmFrameReader::Frame> frames;
    VmFrameReader::Status end = VmFrameReader::Status::Incomplete;
    QByteArray left;
};

// Takes frames off the front of the buffer until none is complete, as the connection does.
void TakeAll(QByteArray& buffer, Read& read) {
    for (;;) {
        VmFrameReader::Frame peeked;
        const VmFrameReader::Status peek = VmFrameReader::Peek(buffer, peeked);
        VmFrameReader::Frame frame;
        const VmFrameReader::Status status = VmFrameReader::Take(buffer, frame);
        VmFuzzRequire(peek == status, "peeking and taking agree");
        if (status != VmFrameReader::Status::Complete) {
            read.end = status;
            return;
        }
        VmFuzzRequire(peeked.command == frame.command && peeked.payload == frame.payload,
                      "peeking sees the frame taken");
        VmFuzzRequire(frame.payload.size() <= VmFrameReader::kMaxPayload, "a payload stays within its cap");
        read.frames.append(frame);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const int step = 1 + data[0];
    const QByteArray stream(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);

    // All at once.
    Read whole;
    QByteArray all = stream;
    TakeAll(all, whole);
    whole.left = all;

    // In pieces of varying size, reading after each as bytes arrive.
    Read pieces;
    QByteArray buffer;
    for (qsizetype at = 0, piece = 0; at < stream.size() && pieces.end != VmFrameReader::Status::Malformed;
         ++piece) {
        const qsizetype length = 1 + (step * (piece + 1)) % 257;
        buffer.append(stream.mid(at, length));
        at += length;
        TakeAll(buffer, pieces);
    }
    VmFuzzRequire(pieces.frames.size() == whole.frames.size(),
                  "pieces give the frames the whole stream gives");
    for (qsizetype i = 0; i < whole.frames.size(); ++i)
        VmFuzzRequire(pieces.frames.at(i).command == whole.frames.at(i).command &&
                          pieces.frames.at(i).payload == whole.frames.at(i).payload,
                      "pieces give the same frames");
    VmFuzzRequire(pieces.end == whole.end, "pieces end as the whole stream does");
    if (whole.end == VmFrameReader::Status::Incomplete)
        VmFuzzRequire(buffer == whole.left, "the same bytes wait for more");

    // Every frame taken is made again as the writer makes it, and read back the same.
    for (const VmFrameReader::Frame& frame : std::as_const(whole.frames)) {
        QByteArray made = VmFrameReader::Make(frame.command, frame.payload);
        VmFrameReader::Frame again;
        VmFuzzRequire(VmFrameReader::Take(made, again) == VmFrameReader::Status::Complete && made.isEmpty() &&
                          again.command == frame.command && again.payload == frame.payload,
                      "what the writer makes reads back");
    }
    return 0;
}
