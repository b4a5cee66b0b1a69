// Media preview at its sizes: the inspector on a sparse 4 GB movie whose 'moov' follows its media data, and
// the image preview taking 500 pictures of 4000 x 3000 one after another. Each timing is printed with its
// ratio to a floor measured in the same run: for the inspector, reading the same headers and items with
// plain seeks and reads; for its window, that read and the same texts set in line edits of a bare tabbed
// window, painted; for the preview, QImageReader alone decoding the same file.
#include "media/PreviewImageWindow.h"
#include "media/QTInfoWindow.h"
#include "media/VmMacRoman.h"
#include "media/VmQTUserData.h"

#include "VmBenchTiming.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

QByteArray BigEndian32(quint32 value) {
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray Atom(const QByteArray& type, const QByteArray& payload) {
    return BigEndian32(quint32(8 + payload.size())) + type + payload;
}

QByteArray TextItem(const QByteArray& type, const QByteArray& text) {
    QByteArray record(4, '\0');
    qToBigEndian(quint16(text.size()), record.data());
    return Atom(type, record + text);
}

// Resident memory in MB, from /proc/self/statm.
double ResidentMB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0)
                             : 0;
}

void Inspector(const QString& folder) {
    const QString path = folder + QStringLiteral("/big.mov");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    const qint64 media = 4LL * 1024 * 1024 * 1024;
    QByteArray start = Atom("ftyp", QByteArray("qt  \0\0\x02\0qt  ", 12));
    QByteArray mediaHeader = BigEndian32(1) + "mdat";
    QByteArray size64(8, '\0');
    qToBigEndian(quint64(16 + media), size64.data());
    file.write(start + mediaHeader + size64);
    const qint64 moovAt = file.pos() + media;
    file.resize(moovAt);
    file.seek(moovAt);
    QByteArray items;
    const QList<QByteArray> letters{"ART", "alb", "trk", "chp", "gen", "prd", "prf", "wrt", "dir",
                                    "src", "day", "ed1", "inf", "nam", "cpy", "fmt", "req", "dis"};
    QList<QByteArray> types;
    for (const QByteArray& three : letters) {
        types.append("\xA9" + three);
        items += TextItem(types.last(), "A text of the item " + three);
    }
    const QByteArray moov = Atom("moov", Atom("mvhd", QByteArray(100, '\0')) + Atom("udta", items));
    file.write(moov);
    file.close();

    // The floor: the same headers (ftyp, mdat, moov) and the whole moov atom read with plain seeks.
    const auto plainRead = [&] {
        QFile plain(path);
        plain.open(QIODevice::ReadOnly);
        char header[16];
        plain.read(header, 8);
        plain.seek(start.size());
        plain.read(header, 16);
        plain.seek(moovAt);
        return 24 + plain.read(moov.size()).size();
    };
    qint64 floorBytes = 0;
    const VmBench::Timing floor = VmBench::Best([] {}, [&] { floorBytes = plainRead(); }, 20);
    std::printf("%-52s %8.3f ms   %lld bytes read\n", "floor: seek and read the headers and moov",
                floor.wallMs, floorBytes);
    qint64 bytesRead = 0;
    const VmBench::Timing read = VmBench::Best([] {},
                                               [&] {
                                                   const VmMovieOpen movie =
                                                       VmQTUserData::ReadFile(path, types);
                                                   bytesRead = movie.bytesRead;
                                               },
                                               20);
    VmBench::Report("atom reader on a sparse 4 GB movie, moov last", read, floor, 50);
    std::printf("%-52s %8lld bytes   goal under 1 MiB %s\n", "  bytes the reader read", bytesRead,
                bytesRead < 1024 * 1024 ? "met" : "MISSED");
    QTInfoWindow* window = QTInfoWindow::Instance();
    window->show();
    // The file is read on a worker thread: a showing lasts until the window has shown the texts.
    const VmBench::Timing shown = VmBench::Best([] {},
                                                [&] {
                                                    QEventLoop shownLoop;
                                                    QObject::connect(window, &QTInfoWindow::PropertiesShown,
                                                                     &shownLoop, &QEventLoop::quit);
                                                    window->ShowPropertiesOf(QFileInfo(path));
                                                    shownLoop.exec();
                                                },
                                                20, window);
    // The window's floor: the plain read above, then the eighteen texts set in line edits on the pages of a
    // bare tab widget in a shown window of the inspector's size, and the window painted.
    QWidget plainWindow;
    plainWindow.resize(430, 280);
    QTabWidget plainTabs(&plainWindow);
    plainTabs.setGeometry(20, 14, 390, 246);
    QList<QLineEdit*> plainFields;
    for (int page = 0; page < 4; ++page) {
        auto* tab = new QWidget;
        for (int row = 0; row < 5 && plainFields.size() < letters.size(); ++row)
            plainFields.append(new QLineEdit(tab));
        for (int row = 0; row < tab->children().size(); ++row)
            static_cast<QLineEdit*>(tab->children().at(row))->setGeometry(130, 11 + 30 * row, 220, 22);
        plainTabs.addTab(tab, QString::number(page));
    }
    plainWindow.show();
    const VmBench::Timing plainShown = VmBench::Best(
        [&] {
            for (QLineEdit* field : plainFields)
                field->clear();
        },
        [&] {
            plainRead();
            for (qsizetype i = 0; i < plainFields.size(); ++i)
                plainFields[i]->setText(QString::fromLatin1("A text of the item " + letters[i]));
        },
        20, &plainWindow);
    VmBench::Report("inspector window on the same movie, fields shown", shown, plainShown, 50);
    delete window;
}

void Preview(const QString& folder) {
    constexpr int kPictures = 500;
    constexpr int kDistinct = 4;
    QStringList distinct;
    for (int i = 0; i < kDistinct; ++i) {
        QImage image(4000, 3000, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 4000, 3000);
        gradient.setColorAt(0, QColor::fromHsv(i * 80, 200, 250));
        gradient.setColorAt(1, QColor::fromHsv(i * 80 + 40, 255, 60));
        painter.fillRect(image.rect(), gradient);
        for (int line = 0; line < 3000; line += 7)
            painter.fillRect(0, line, 4000, 2, QColor::fromHsv((line + i * 37) % 360, 180, 200));
        painter.end();
        distinct.append(folder + QStringLiteral("/picture%1.jpg").arg(i));
        image.save(distinct.last(), "JPEG", 85);
    }
    QList<double> floors;
    VmBench::Timing floorSum;
    for (const QString& path : distinct) {
        const VmBench::Timing decode = VmBench::Best([] {}, [&] { QImageReader(path).read(); }, 3);
        floors.append(decode.wallMs);
        floorSum.wallMs += decode.wallMs / kDistinct;
        floorSum.cpuMs += decode.cpuMs / kDistinct;
    }
    std::printf("%-52s %8.1f ms   (%lld bytes per file)\n", "floor: QImageReader decodes one 4000x3000 JPEG",
                floorSum.wallMs, QFileInfo(distinct.first()).size());
    QStringList files;
    for (int i = 0; i < kPictures; ++i) {
        files.append(folder + QStringLiteral("/download%1.jpg").arg(i));
        QFile::link(distinct.at(i % kDistinct), files.last());
    }

    PreviewImageWindow* window = PreviewImageWindow::Instance();
    window->show();
    QCoreApplication::processEvents();
    const double before = ResidentMB();
    double peak = before;
    QList<double> ratios;
    VmBench::Timing total;
    for (int i = 0; i < kPictures; ++i) {
        const VmBench::Timing one = VmBench::TimeOf([&] {
            window->ShowFile(files.at(i));
            window->repaint();
        });
        total.wallMs += one.wallMs / kPictures;
        total.cpuMs += one.cpuMs / kPictures;
        ratios.append(one.wallMs / floors.at(i % kDistinct));
        peak = std::max(peak, ResidentMB());
    }
    std::sort(ratios.begin(), ratios.end());
    const double after = ResidentMB();
    VmBench::Report("preview: show the newest of 500 (mean per picture)", total, floorSum,
                    2 * floorSum.wallMs);
    std::printf("%-52s median %.2f   worst %.2f   goal under 2 %s\n", "  ratio to its own decode",
                ratios.at(kPictures / 2), ratios.last(), ratios.at(kPictures / 2) < 2 ? "met" : "MISSED");
    std::printf("%-52s %8.1f MB (peak %.1f MB)   goal under 300 MB %s\n", "  resident memory growth",
                after - before, peak - before, peak - before < 300 ? "met" : "MISSED");
    delete window;
}

} // namespace

int main(int argc, char* argv[]) {
    // Each line appears as soon as it is measured, also when the output goes to a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    Inspector(folder.path());
    Preview(folder.path());
    return 0;
}
