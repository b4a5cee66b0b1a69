#include "media/PreviewHelpWindow.h"
#include "media/PreviewImageWindow.h"
#include "support/VmFifoGuard.h"
#include "support/VmMemorySettings.h"
#include "support/VmPlatformRecorders.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmTestPrograms.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QtEndian>

#include <zlib.h>

using namespace Qt::StringLiterals;

// The image preview: its history, counter, title, slider, canvas, actions and memory.
class TestImagePreview : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        myDir = std::make_unique<QTemporaryDir>();
        myWindow = PreviewImageWindow::Instance();
        myWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(myWindow));
    }
    void cleanup() {
        delete PreviewImageWindow::Existing();
        delete PreviewHelpWindow::Instance();
        myDir.reset();
    }

    void emptyPreview() {
        QCOMPARE(myWindow->objectName(), u"PreviewImageWindow"_s);
        QCOMPARE(myWindow->windowTitle(), u"Preview"_s);
        QCOMPARE(Counter(), u"-/-"_s);
        QVERIFY(!Action()->isEnabled());
        const QImage canvas = Canvas()->grab().toImage();
        QCOMPARE(canvas.pixelColor(5, 5), QColor(220, 220, 220));
        QCOMPARE(canvas.pixelColor(0, 0), QColor(100, 100, 100));
        QCOMPARE(canvas.pixelColor(canvas.width() - 1, canvas.height() - 1), QColor(100, 100, 100));
        // Files that are no pictures change nothing, silently.
        myWindow->ShowFile(Write(u"notes.txt"_s, "just text"));
        myWindow->ShowFile(QString());
        myWindow->ShowFile(myDir->filePath(u"missing.png"_s));
        QCOMPARE(myWindow->windowTitle(), u"Preview"_s);
        QCOMPARE(Counter(), u"-/-"_s);
        QVERIFY(!myWindow->findChild<QMessageBox*>());
    }

    void firstPictureShownAtOnce() {
        myWindow->ShowFile(Picture(u"photo.png"_s, 64, 48, Qt::red));
        QCOMPARE(Counter(), u"1/1"_s);
        QCOMPARE(myWindow->windowTitle(), u"Preview : photo.png [64 x 48 pixels, 32 b depth]"_s);
        QVERIFY(Action()->isEnabled());
        // Natural size at the top-left corner, the erased background beside it, the outline over all.
        const QImage canvas = Canvas()->grab().toImage();
        QCOMPARE(canvas.pixelColor(10, 10), QColor(Qt::red));
        QVERIFY(canvas.pixelColor(100, 100) != QColor(Qt::red));
        QVERIFY(canvas.pixelColor(100, 100) != QColor(220, 220, 220));
        QCOMPARE(canvas.pixelColor(0, 0), QColor(100, 100, 100));

        // Fitted: 64 x 48 grows to the canvas's height, 272 x 204, the background stays right of it.
        Fit()->setChecked(true);
        const QImage fitted = Canvas()->grab().toImage();
        QCOMPARE(fitted.pixelColor(200, 150), QColor(Qt::red));
        QVERIFY(fitted.pixelColor(285, 5) != QColor(Qt::red));

        // A picture that is only a vector drawing is added like any other.
        myWindow->ShowFile(Write(u"drawing.svg"_s, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" "
                                                   "height=\"20\"><rect width=\"30\" height=\"20\"/></svg>"));
        QCOMPARE(Counter(), u"2/2"_s);
        QVERIFY(myWindow->windowTitle().startsWith(u"Preview : drawing.svg [30 x 20 pixels, "_s));
    }

    void fittedRectangles_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<bool>("fit");
        QTest::addColumn<QSize>("drawn");
        QTest::newRow("double the canvas") << QSize(586, 408) << true << QSize(293, 204);
        QTest::newRow("small is enlarged to the height") << QSize(16, 16) << true << QSize(204, 204);
        QTest::newRow("wide fills the width") << QSize(586, 100) << true << QSize(293, 50);
        QTest::newRow("natural size") << QSize(586, 408) << false << QSize(586, 408);
    }
    void fittedRectangles() {
        QFETCH(QSize, picture);
        QFETCH(bool, fit);
        QFETCH(QSize, drawn);
        QCOMPARE(Canvas()->size(), QSize(293, 204));
        QCOMPARE(VmPreviewCanvas::PictureRect(picture, Canvas()->size(), fit), QRect(QPoint(0, 0), drawn));
    }

    // On the newest entry arrivals are shown at once; on an older one they only lengthen the history.
    void sliderFollowsTheNewest() {
        const QString a = Picture(u"a.png"_s, 10, 10, Qt::red);
        const QString b = Picture(u"b.png"_s, 11, 10, Qt::green);
        for (const QString& file : {a, b, a})
            myWindow->ShowFile(file);
        QCOMPARE(Counter(), u"3/3"_s);
        QVERIFY(myWindow->windowTitle().startsWith(u"Preview : a.png [10 x 10"_s));
        Slider()->setValue(0);
        QCOMPARE(Counter(), u"1/3"_s);
        for (const QString& file : {b, b, b})
            myWindow->ShowFile(file);
        QCOMPARE(Counter(), u"1/6"_s);
        QVERIFY(myWindow->windowTitle().startsWith(u"Preview : a.png"_s));
        QCOMPARE(Canvas()->Picture().pixelColor(0, 0), QColor(Qt::red));
        Slider()->setValue(5);
        QCOMPARE(Counter(), u"6/6"_s);
        QVERIFY(myWindow->windowTitle().startsWith(u"Preview : b.png [11 x 10"_s));
        myWindow->ShowFile(a);
        QCOMPARE(Counter(), u"7/7"_s);
        QVERIFY(myWindow->windowTitle().startsWith(u"Preview : a.png"_s));
        // The user moves the thumb with the keyboard.
        Slider()->setFocus();
        QTest::keyClick(Slider(), Qt::Key_Left);
        QCOMPARE(Counter(), u"6/7"_s);
    }

    void pictureWithoutSizeIsRefusedWithAMessage() {
        myWindow->ShowFile(Picture(u"first.png"_s, 8, 8, Qt::blue));
        myWindow->ShowFile(Write(u"empty.svg"_s, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"0\" "
                                                 "height=\"0\"></svg>"));
        auto* note = myWindow->findChild<QMessageBox*>(u"PreviewRefusal"_s);
        QVERIFY(note);
        QVERIFY(note->isVisible());
        QVERIFY(!note->isModal());
        QVERIFY(note->text().contains(u"empty.svg"_s));
        QCOMPARE(Counter(), u"1/1"_s);
        QVERIFY(myWindow->windowTitle().startsWith(u"Preview : first.png"_s));
    }

    // Encoded bytes are kept only within their budget and decoded pictures only in a small cache, yet every
    // entry stays viewable; a kept picture even when its file went away.
    void memoryStaysBounded() {
        QImage pixels(1500, 1000, QImage::Format_RGB32);
        pixels.fill(Qt::darkCyan);
        const QString big = myDir->filePath(u"big.png"_s);
        QVERIFY(pixels.save(big));
        // Trailing bytes after the picture's end make the file large without making it slow to encode.
        QFile padded(big);
        QVERIFY(padded.open(QIODevice::Append));
        padded.write(QByteArray(6 * 1024 * 1024, '\0'));
        padded.close();
        const int entries = 20;
        for (int i = 0; i < entries; ++i)
            myWindow->ShowFile(big);
        const VmPictureHistory& history = myWindow->History();
        QCOMPARE(history.Count(), entries);
        QVERIFY(history.EncodedBytes() <= VmPictureHistory::kEncodedBudget);
        QVERIFY(history.At(0).encoded.size() > 0);
        QVERIFY(history.At(entries - 1).encoded.isEmpty());
        const qint64 onePicture = pixels.sizeInBytes();
        QVERIFY(history.CachedBytes() <= VmPictureHistory::kCacheBytes + onePicture);

        QVERIFY(QFile::remove(big));
        Slider()->setValue(0);
        QCOMPARE(Counter(), u"1/20"_s);
        QCOMPARE(Canvas()->Picture().size(), QSize(1500, 1000));
        QVERIFY(history.CachedBytes() <= VmPictureHistory::kCacheBytes + onePicture);
    }

    // An entry whose bytes were not kept (its file is over 16 MiB), whose picture has left the cache and
    // whose file was then deleted: the window says so, and counter, title, canvas and actions all speak of
    // it.
    void goneEntryShowsItIsGone() {
        VmUrlOpenerRecorder opener;
        const QString gone = Picture(u"gone.png"_s, 10, 10, Qt::red);
        QFile padded(gone);
        QVERIFY(padded.open(QIODevice::Append));
        padded.write(QByteArray(VmPictureHistory::kMaxKeptFile + 1, '\0'));
        padded.close();
        myWindow->ShowFile(gone);
        QVERIFY(myWindow->History().At(0).encoded.isEmpty());
        // Pictures enough to push the first one out of the cache of decoded pictures.
        const QString filler = Picture(u"filler.png"_s, 2600, 2600, Qt::blue);
        for (int i = 0; i < 4; ++i)
            myWindow->ShowFile(filler);
        QCOMPARE(Counter(), u"5/5"_s);
        QVERIFY(QFile::remove(gone));

        Slider()->setValue(0);
        QCOMPARE(Counter(), u"1/5"_s);
        QCOMPARE(myWindow->windowTitle(), u"Preview : gone.png [file not found]"_s);
        QVERIFY(Canvas()->Picture().isNull());
        QVERIFY(Canvas()->Note().contains(u"gone.png"_s));
        QCOMPARE(Canvas()->grab().toImage().pixelColor(5, 5), QColor(220, 220, 220));
        QMenu* menu = Action()->menu();
        QVERIFY(Action()->isEnabled());
        QVERIFY(!menu->actions().at(1)->isEnabled());
        menu->actions().at(1)->trigger();
        menu->actions().at(0)->trigger();
        QCOMPARE(opener.Opened(), (QList<QUrl>{QUrl::fromLocalFile(myDir->path())}));

        // Back on an entry that is there, everything names it again.
        Slider()->setValue(4);
        QVERIFY(myWindow->windowTitle().startsWith(u"Preview : filler.png [2600 x 2600"_s));
        QVERIFY(menu->actions().at(1)->isEnabled());
        QVERIFY(Canvas()->Picture().size() == QSize(2600, 2600));
    }

    // A picture still shown from memory whose file was deleted: "Open Entry..." stays on offer and, through
    // the program's own opener, says that the file is gone instead of doing nothing.
    void openingAGoneFileSaysItIsGone() {
        VmScriptedDialogs dialogs;
        VmUrlOpener* recorder = VmUrlOpener::Replace(nullptr);
        const QString file = Picture(u"deleted.png"_s, 6, 6, Qt::green);
        myWindow->ShowFile(file);
        QVERIFY(QFile::remove(file));
        QCOMPARE(myWindow->windowTitle(), u"Preview : deleted.png [6 x 6 pixels, 32 b depth]"_s);
        QAction* openEntry = Action()->menu()->actions().at(1);
        QVERIFY(openEntry->isEnabled());
        openEntry->trigger();
        VmUrlOpener::Replace(recorder);
        QCOMPARE(dialogs.Shown().size(), 1);
        const VmDialogRequest shown = dialogs.Shown().constFirst();
        QCOMPARE(shown.message, u"Sorry, Vorl could not open the URL."_s);
        QCOMPARE(shown.explanation, u"The file \"deleted.png\" is gone: it was moved or deleted.\r\rURL: "_s +
                                        QUrl::fromLocalFile(file).toString());
    }

    // A picture too large to decode within the preview's memory gets the note, whatever its depth, in a box
    // whose title names no picture; one of 16 bits a channel that fits is shown.
    void largePicturesAreShownOrNoted_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("bitsPerChannel");
        QTest::addColumn<bool>("shown");
        QTest::newRow("16 bits a channel, 8000 x 8000") << QSize(8000, 8000) << 16 << false;
        QTest::newRow("8 bits a channel, 9000 x 9000") << QSize(9000, 9000) << 8 << false;
        QTest::newRow("16 bits a channel, 1000 x 1000") << QSize(1000, 1000) << 16 << true;
    }
    void largePicturesAreShownOrNoted() {
        QFETCH(QSize, size);
        QFETCH(int, bitsPerChannel);
        QFETCH(bool, shown);
        myWindow->ShowFile(Picture(u"first.png"_s, 8, 8, Qt::blue));
        const QString path = myDir->filePath(u"large.png"_s);
        QVERIFY(WriteBlankPng(path, size, bitsPerChannel));
        myWindow->ShowFile(path);
        auto* note = myWindow->findChild<QMessageBox*>(u"PreviewRefusal"_s);
        if (shown) {
            QVERIFY(!note);
            QCOMPARE(Counter(), u"2/2"_s);
            QVERIFY(myWindow->windowTitle().startsWith(u"Preview : large.png [1000 x 1000 pixels"_s));
        } else {
            QVERIFY(note && note->isVisible());
            QCOMPARE(note->text(), u"The picture \"large.png\" is too large to show."_s);
            // The title speaks of no other picture (the one shown is first.png).
            QVERIFY2(!note->windowTitle().contains(u".png"_s), qPrintable(note->windowTitle()));
            QCOMPARE(Counter(), u"1/1"_s);
        }
    }

    // Only regular files are read: a FIFO among the downloads is passed over at once.
    void specialFilesArePassedOver() {
        const QString fifo = myDir->filePath(u"stream.png"_s);
        VmFifoGuard guard(fifo);
        QVERIFY(guard.Made());
        QElapsedTimer clock;
        clock.start();
        myWindow->ShowFile(fifo);
        const qint64 took = clock.elapsed();
        guard.Release();
        QVERIFY2(took < 1000, qPrintable(QString::number(took)));
        QCOMPARE(Counter(), u"-/-"_s);
    }

    void actionsAndHelp() {
        VmUrlOpenerRecorder opener;
        VmMemorySettings settings;
        QMenu* menu = Action()->menu();
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions().at(0)->text(), u"Reveal Download Folder"_s);
        QCOMPARE(menu->actions().at(1)->text(), u"Open Entry..."_s);
        myWindow->HandleCMAction(0);
        QVERIFY(opener.Opened().isEmpty());

        const QString file = Picture(u"shown.png"_s, 5, 5, Qt::black);
        myWindow->ShowFile(file);
        menu->actions().at(0)->trigger();
        menu->actions().at(1)->trigger();
        myWindow->HandleCMAction(-1);
        QCOMPARE(opener.Opened(),
                 (QList<QUrl>{QUrl::fromLocalFile(myDir->path()), QUrl::fromLocalFile(file)}));

        QTest::mouseClick(myWindow->findChild<QToolButton*>(u"BevelButton1"_s), Qt::LeftButton);
        PreviewHelpWindow* help = PreviewHelpWindow::Instance();
        QVERIFY(help->isVisible());
        QCOMPARE(help->windowTitle(), u"Help : Preview"_s);
        QVERIFY(help->windowFlags() & Qt::Tool);
        QCOMPARE(PreviewHelpWindow::HelpText().count(u"\r\r"_s), 5);
        QVERIFY(help->findChild<QLabel*>(u"StaticText2"_s)->text().startsWith(u"Preview visualizes"_s));
    }

private:
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = myDir->filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path;
    }
    QString Picture(const QString& name, int width, int height, Qt::GlobalColor colour) {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(colour);
        const QString path = myDir->filePath(name);
        image.save(path);
        return path;
    }
    // A PNG of the size, every pixel transparent black, of 8 or 16 bits a channel, written row by row.
    static bool WriteBlankPng(const QString& path, QSize size, int bitsPerChannel) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        const auto chunk = [&file](const char* type, const QByteArray& data) {
            QByteArray bytes(4, '\0');
            qToBigEndian(quint32(data.size()), bytes.data());
            const QByteArray typed = QByteArray(type) + data;
            QByteArray crc(4, '\0');
            qToBigEndian(
                quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))),
                crc.data());
            file.write(bytes + typed + crc);
        };
        file.write("\x89PNG\r\n\x1a\n");
        QByteArray header(13, '\0');
        qToBigEndian(quint32(size.width()), header.data());
        qToBigEndian(quint32(size.height()), header.data() + 4);
        header[8] = char(bitsPerChannel);
        header[9] = 6; // red, green, blue, alpha
        chunk("IHDR", header);
        // One row after the other: a filter byte and the row's zero samples.
        const QByteArray row(1 + qsizetype(size.width()) * 4 * bitsPerChannel / 8, '\0');
        z_stream stream{};
        if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK)
            return false;
        QByteArray compressed;
        char out[64 * 1024];
        for (int y = 0; y <= size.height(); ++y) {
            const bool last = y == size.height();
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
            stream.avail_in = last ? 0 : uInt(row.size());
            do {
                stream.next_out = reinterpret_cast<Bytef*>(out);
                stream.avail_out = sizeof out;
                deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
                compressed.append(out, qsizetype(sizeof out - stream.avail_out));
            } while (stream.avail_out == 0);
        }
        deflateEnd(&stream);
        chunk("IDAT", compressed);
        chunk("IEND", {});
        return file.error() == QFile::NoError;
    }
    QString Counter() const { return myWindow->findChild<QLabel*>(u"CounterField"_s)->text(); }
    QToolButton* Action() const { return myWindow->findChild<QToolButton*>(u"ActionBevelButton"_s); }
    QCheckBox* Fit() const { return myWindow->findChild<QCheckBox*>(u"SizeToFitCheckBox"_s); }
    QSlider* Slider() const { return myWindow->findChild<QSlider*>(u"FileSelectSlider"_s); }
    VmPreviewCanvas* Canvas() const { return myWindow->findChild<VmPreviewCanvas*>(u"MainPreviewCanvas"_s); }

    std::unique_ptr<QTemporaryDir> myDir;
    PreviewImageWindow* myWindow = nullptr;
};

VORL_TEST_MAIN(TestImagePreview)
#include "TestImagePreview.moc"
