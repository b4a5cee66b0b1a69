// Mutation fuzzing of the inspector's atom reader: movies built byte by byte (and one written by ffmpeg when
// it is at hand) are mutated at random and read again and again for VORL_FUZZ_SECONDS seconds (3 unless
// set; the sanitizer run sets 60). A crash, a sanitizer report or a broken promise of the reader fails the
// run; the random seed is printed first and VORL_FUZZ_SEED repeats a run exactly, and the input that broke
// a promise is saved in the working folder, so it can become a fixture.
#include "VmMediaFixtures.h"
#include "VmMovieBytes.h"
#include "media/VmQTUserData.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

using namespace VmMovieBytes;

namespace {

QList<QByteArray> WantedTypes() {
    QList<QByteArray> types;
    for (const char* letters : {"ART", "alb", "trk", "chp", "gen", "prd", "prf", "wrt", "dir", "src", "day",
                                "ed1", "inf", "nam", "cpy", "fmt", "req", "dis"})
        types.append(Type(letters));
    return types;
}

QList<QByteArray> Seeds() {
    const QByteArray name = Type("nam");
    QList<QByteArray> seeds{
        Movie({TextItem(name, "Clip"), TextItem(Type("ART"), "caf\xC3\xA9"), TextItem(name, "again")}),
        FileType() + Atom64("mdat", QByteArray(64, 'm')) +
            AtomToEnd("moov", MovieHeader() + Atom64("udta", TextItem(Type("cpy"), "(c)") + BigEndian32(0))),
        FileType() + Atom("moov", MovieHeader() + Atom("trak", Atom("tkhd", QByteArray(84, '\0'))) +
                                      Atom("udta", Atom(Type("inf"), "\xFF\xFFraw"))),
        FileType() + Atom("moov", MovieHeader()),
    };
    QTemporaryDir dir;
    const QString made = dir.filePath(QStringLiteral("seed.mov"));
    if (VmMediaFixtures::Movie(made, 32, 24, 0.3, {QStringLiteral("title=T"), QStringLiteral("artist=A")})) {
        QFile file(made);
        if (file.open(QIODevice::ReadOnly))
            seeds.append(file.readAll());
    }
    return seeds;
}

quint32 Interesting(QRandomGenerator& random, qsizetype size) {
    const quint32 values[] = {0, 1, 4, 7, 8, 9, 15, 16, 17, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFF8};
    if (random.bounded(3) == 0)
        return quint32(size) + quint32(random.bounded(33)) - 16;
    return values[random.bounded(int(std::size(values)))];
}

QByteArray Mutate(QByteArray bytes, const QList<QByteArray>& seeds, QRandomGenerator& random) {
    const int steps = 1 + random.bounded(4);
    for (int step = 0; step < steps; ++step) {
        const qsizetype size = bytes.size();
        const qsizetype at = size > 0 ? random.bounded(size) : 0;
        switch (random.bounded(7)) {
        case 0: // one bit
            if (size > 0)
                bytes[at] = char(bytes[at] ^ (1 << random.bounded(8)));
            break;
        case 1: // one byte
            if (size > 0)
                bytes[at] = char(random.bounded(256));
            break;
        case 2: // a size field made strange
            if (size >= 4) {
                const qsizetype field = random.bounded(size - 3);
                qToBigEndian(Interesting(random, size - field), bytes.data() + field);
            }
            break;
        case 3: // cut the end
            bytes.truncate(at);
            break;
        case 4: // remove a stretch
            bytes.remove(at, random.bounded(1 + qMin<qsizetype>(64, size - at)));
            break;
        case 5: // repeat a stretch
            bytes.insert(at, bytes.mid(at, random.bounded(1 + qMin<qsizetype>(64, size - at))));
            break;
        default: { // splice in part of another seed
            const QByteArray& other = seeds.at(random.bounded(int(seeds.size())));
            const qsizetype from = other.isEmpty() ? 0 : random.bounded(other.size());
            bytes = bytes.left(at) + other.mid(from);
            break;
        }
        }
    }
    return bytes;
}

// The reader's promises for any input: no more read than the input holds, items within their cap, and the
// same answer twice.
bool Check(const QByteArray& input, const QList<QByteArray>& wanted) {
    QBuffer buffer;
    buffer.setData(input);
    buffer.open(QIODevice::ReadOnly);
    const VmMovieOpen first = VmQTUserData::Read(buffer, wanted);
    if (first.bytesRead > input.size())
        return false;
    if ((first.status == VmMovieOpen::Status::Ok) != first.reason.isEmpty())
        return false;
    if (first.userData) {
        for (const QByteArray& type : wanted) {
            const std::optional<QByteArray> item = first.userData->GetUserData(type);
            if (item && item->size() > VmQTUserData::kMaxItemBytes)
                return false;
        }
    }
    const VmMovieOpen second = VmQTUserData::Read(buffer, wanted);
    return second.status == first.status && second.bytesRead == first.bytesRead;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    bool ok = false;
    int seconds = qEnvironmentVariableIntValue("VORL_FUZZ_SECONDS", &ok);
    if (!ok || seconds <= 0)
        seconds = 3;
    const quint32 seed = qEnvironmentVariableIsSet("VORL_FUZZ_SEED")
                             ? quint32(qEnvironmentVariableIntValue("VORL_FUZZ_SEED"))
                             : QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    const QList<QByteArray> seeds = Seeds();
    const QList<QByteArray> wanted = WantedTypes();
    std::printf("fuzzing the atom reader for %d s from %d seeds, random seed %u\n", seconds,
                int(seeds.size()), seed);
    std::fflush(stdout);

    QElapsedTimer clock;
    clock.start();
    qint64 runs = 0;
    qint64 movies = 0;
    QList<QByteArray> pool = seeds;
    const QString crashFile = QDir::current().filePath(QStringLiteral("fuzz-atom-reader-input.bin"));
    while (clock.elapsed() < seconds * 1000LL) {
        const QByteArray input = Mutate(pool.at(random.bounded(int(pool.size()))), seeds, random);
        QBuffer probe;
        probe.setData(input);
        probe.open(QIODevice::ReadOnly);
        const bool isMovie = VmQTUserData::Read(probe, wanted).status == VmMovieOpen::Status::Ok;
        if (!Check(input, wanted)) {
            QFile keep(crashFile);
            if (keep.open(QIODevice::WriteOnly))
                keep.write(input);
            std::printf("broken promise after %lld runs; input kept in %s\n", runs, qPrintable(crashFile));
            return 1;
        }
        // Inputs that still read as movies breed further, so mutations reach deep into the user data.
        if (isMovie) {
            ++movies;
            if (input.size() < 256 * 1024) {
                if (pool.size() < 512)
                    pool.append(input);
                else
                    pool[random.bounded(int(pool.size()))] = input;
            }
        }
        ++runs;
    }
    std::printf("%lld inputs read, %lld of them movies; no fault\n", runs, movies);
    return 0;
}
