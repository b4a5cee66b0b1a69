#include "media/QTInfoWindow.h"
#include "media/VmMacRoman.h"
#include "media/VmQTUserData.h"
#include "support/VmFifoGuard.h"
#include "support/VmMediaFixtures.h"
#include "support/VmMovieBytes.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmStallWatch.h"
#include "support/VmTestPrograms.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace Qt::StringLiterals;
using namespace VmMovieBytes;

namespace {

const QString kCannotOpen =
    u"Sorry, but since Quicktime isn't able to open the movie, Vorl can't show properties."_s;

QList<QByteArray> AllTypes() {
    QList<QByteArray> types;
    for (const QTInfoWindow::Row& row : QTInfoWindow::Rows())
        types.append(VmMacRoman::FromUnicode(row.type));
    return types;
}

VmMovieOpen ReadBytes(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return VmQTUserData::Read(buffer, AllTypes());
}

// Every one of the eighteen items, each text naming its type ("©ART item").
QList<QByteArray> AllItems() {
    QList<QByteArray> items;
    for (const QByteArray& type : AllTypes())
        items.append(TextItem(type, type + " item"));
    return items;
}

} // namespace

// The media inspector: our reader of a movie's atoms on files built byte by byte, and the window that shows
// the eighteen texts.
class TestMediaInspector : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { myDir = std::make_unique<QTemporaryDir>(); }
    void cleanup() {
        delete QTInfoWindow::Existing();
        myDir.reset();
    }

    void readsTheFirstItemOfEachType_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray name = Type("nam");
        QTest::newRow("text item") << Movie({TextItem(name, "Clip")}) << name << QByteArray("Clip");
        QTest::newRow("first of two")
            << Movie({TextItem(name, "First"), TextItem(name, "Second")}) << name << QByteArray("First");
        QTest::newRow("bytes kept as they are")
            << Movie({TextItem(name, "caf\xC3\xA9")}) << name << QByteArray("caf\xC3\xA9");
        QTest::newRow("not a text record: raw bytes")
            << Movie({Atom(name, "\xFF\xFFxy")}) << name << QByteArray("\xFF\xFFxy");
        QTest::newRow("list ends in four zero bytes")
            << FileType() + Atom("moov", MovieHeader() + Atom("udta", TextItem(name, "Z") + BigEndian32(0)))
            << name << QByteArray("Z");
        // moov after a 64-bit media data atom, and the user data running to the end of the file.
        QTest::newRow("64-bit sizes, moov after mdat, size to the end")
            << FileType() + Atom64("mdat", QByteArray(300, 'm')) +
                   AtomToEnd("moov", MovieHeader() + Atom64("udta", TextItem(name, "Late")))
            << name << QByteArray("Late");
        // The most atoms one list may hold, the movie atom among them.
        QTest::newRow("a full list") << Atom("free", {}).repeated(VmQTUserData::kMaxAtomsPerList - 2) +
                                            Movie({TextItem(name, "Last")})
                                     << name << QByteArray("Last");
        QTest::newRow("udta only after other atoms")
            << FileType() + Atom("moov", MovieHeader() + Atom("trak", Atom("tkhd", QByteArray(84, '\0'))) +
                                             Atom("udta", TextItem(Type("cpy"), "(c)")))
            << Type("cpy") << QByteArray("(c)");
    }
    void readsTheFirstItemOfEachType() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, expected);
        const VmMovieOpen movie = ReadBytes(file);
        QCOMPARE(int(movie.status), int(VmMovieOpen::Status::Ok));
        QVERIFY(movie.userData);
        QCOMPARE(movie.userData->GetUserData(type), std::optional<QByteArray>(expected));
        // The five bytes "©nam" takes in UTF-8 are not the type.
        QVERIFY(!movie.userData->GetUserData(u"©nam"_s.toUtf8()));
    }

    void refusesDamagedFiles_data() {
        QTest::addColumn<QByteArray>("file");
        const QByteArray movie = Movie(AllItems());
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("text file") << QByteArray("Hello, this is no movie at all.\n");
        QTest::newRow("truncated") << movie.left(movie.size() - 10);
        QTest::newRow("one byte too many") << movie + '\0';
        QTest::newRow("no moov") << FileType() + Atom("mdat", "xyz");
        QTest::newRow("item runs past udta")
            << FileType() + Atom("moov", Atom("udta", BigEndian32(40) + Type("nam") + "short"));
        QTest::newRow("udta runs past moov")
            << FileType() + Atom("moov", BigEndian32(4000) + "udta") + QByteArray(4000, '\0');
        QTest::newRow("size below the header")
            << FileType() + Atom("moov", MovieHeader() + BigEndian32(4) + "udta");
        QTest::newRow("64-bit size past the file")
            << FileType() + BigEndian32(1) + "mdat" + BigEndian64(1ull << 40) + Atom("moov", MovieHeader());
        QTest::newRow("64-bit size that wraps")
            << FileType() + BigEndian32(1) + "mdat" + BigEndian64(~0ull - 7) + Atom("moov", MovieHeader());
        QTest::newRow("64-bit header cut") << FileType() + BigEndian32(1) + "moov" + "abc";
        QTest::newRow("one atom too many") << Atom("free", {}).repeated(VmQTUserData::kMaxAtomsPerList - 1) +
                                                  Movie({TextItem(Type("nam"), "x")});
    }
    void refusesDamagedFiles() {
        QFETCH(QByteArray, file);
        const VmMovieOpen movie = ReadBytes(file);
        QCOMPARE(int(movie.status), int(VmMovieOpen::Status::NoMovie));
        QVERIFY(!movie.reason.isEmpty());
        QVERIFY(!movie.userData);
    }

    void movieWithoutUserData() {
        const VmMovieOpen movie = ReadBytes(FileType() + Atom("moov", MovieHeader()));
        QCOMPARE(int(movie.status), int(VmMovieOpen::Status::Ok));
        QVERIFY(!movie.userData);
    }

    // A long item is cut at 1 MiB, never read or held whole.
    void longItemIsCut() {
        const QByteArray name = Type("nam");
        const VmMovieOpen movie = ReadBytes(Movie({Atom(name, QByteArray(3 * 1024 * 1024, 'x'))}));
        QVERIFY(movie.userData);
        QCOMPARE(movie.userData->GetUserData(name)->size(), VmQTUserData::kMaxItemBytes);
        QVERIFY(movie.bytesRead < VmQTUserData::kMaxItemBytes + 4096);
    }

    // 64 MiB of 8-byte atoms before a valid movie atom: refused with the message at once, the window's event
    // loop never stalled for long, and no more read than the atoms the walk may take.
    void hostileMovieIsRefusedQuickly() {
        VmScriptedDialogs dialogs;
        const QByteArray movie = Movie(AllItems());
        const QString path = Write(u"hostile.mov"_s, Atom("free", {}).repeated(8 * 1024 * 1024) + movie);
        QTInfoWindow* window = QTInfoWindow::Instance();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        VmStallPasses passes;
        while (passes.More()) {
            const int refused = dialogs.CountWithMessage(kCannotOpen);
            const VmStallWatch stalls;
            QTimer::singleShot(50, window, [window, path] { window->ShowPropertiesOf(QFileInfo(path)); });
            QTRY_COMPARE(dialogs.CountWithMessage(kCannotOpen), refused + 1);
            qInfo("longest turn %.1f ms (longest wait %.0f ms)", stalls.LongestMs(), stalls.LongestGapMs());
            passes.Take(stalls);
        }
        VM_VERIFY_SHORT_TURNS(passes);
        const VmMovieOpen read = VmQTUserData::ReadFile(path, AllTypes());
        QVERIFY(!read.reason.isEmpty());
        QVERIFY2(read.bytesRead < 4 * 8 * VmQTUserData::kMaxAtomsPerList,
                 qPrintable(QString::number(read.bytesRead)));
    }

    // Only a regular file is read: a FIFO (which would block the open until a writer comes), a device and a
    // folder get the message at once.
    void specialFilesAreRefusedAtOnce_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << u"fifo"_s;
        QTest::newRow("device") << u"device"_s;
        QTest::newRow("folder") << u"folder"_s;
    }
    void specialFilesAreRefusedAtOnce() {
        QFETCH(QString, kind);
        VmScriptedDialogs dialogs;
        QString path = myDir->filePath(u"special.mov"_s);
        std::optional<VmFifoGuard> fifo;
        if (kind == u"fifo"_s) {
            fifo.emplace(path);
            QVERIFY(fifo->Made());
        } else if (kind == u"device"_s) {
            path = u"/dev/zero"_s;
        } else {
            QVERIFY(QDir(myDir->path()).mkdir(u"special.mov"_s));
        }
        QElapsedTimer clock;
        clock.start();
        QVERIFY(ShowProperties(QTInfoWindow::Instance(), path));
        const qint64 took = clock.elapsed();
        if (fifo)
            fifo->Release();
        QCOMPARE(dialogs.CountWithMessage(kCannotOpen), 1);
        QVERIFY2(took < 1000, qPrintable(QString::number(took)));
    }

    // A 4 GB movie whose user data follows the media data is inspected from its headers alone.
    void sparseFourGigabyteMovie() {
        const QString path = myDir->filePath(u"big.mov"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const qint64 media = 4LL * 1024 * 1024 * 1024;
        file.write(FileType() + BigEndian32(1) + "mdat" + BigEndian64(quint64(16 + media)));
        const qint64 mediaStart = file.pos();
        QVERIFY(file.resize(mediaStart + media));
        QVERIFY(file.seek(mediaStart + media));
        file.write(Atom("moov", MovieHeader() + Atom("udta", TextItem(Type("ART"), "Far away"))));
        file.close();
        const VmMovieOpen movie = VmQTUserData::ReadFile(path, AllTypes());
        QCOMPARE(int(movie.status), int(VmMovieOpen::Status::Ok));
        QCOMPARE(movie.userData->GetUserData(Type("ART")), std::optional<QByteArray>("Far away"));
        QVERIFY2(movie.bytesRead < 1024, qPrintable(QString::number(movie.bytesRead)));
    }

    void macRoman_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("UTF-8 é read as MacRoman") << QByteArray("\xC3\xA9") << u"√©"_s;
        QTest::newRow("ASCII") << QByteArray("Abc 1") << u"Abc 1"_s;
        QTest::newRow("copyright sign") << QByteArray("\xA9") << u"©"_s;
        QTest::newRow("ends of the table") << QByteArray("\x80\xDB\xF0\xFF") << u"Ä€\uF8FFˇ"_s;
    }
    void macRoman() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(VmMacRoman::ToUnicode(bytes), text);
        QCOMPARE(VmMacRoman::FromUnicode(text), bytes);
    }

    void windowShowsAllEighteenTexts() {
        VmScriptedDialogs dialogs;
        QTInfoWindow* window = QTInfoWindow::Instance();
        QCOMPARE(window->objectName(), u"QTInfoWindow"_s);
        QCOMPARE(window->windowTitle(), u"Media Inspector"_s);
        auto* tabs = window->findChild<QTabWidget*>(u"TabPanel1"_s);
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(tabs->tabText(0) + tabs->tabText(1) + tabs->tabText(2) + tabs->tabText(3),
                 u"MusicalPersonsDatesGeneral"_s);
        QVERIFY(!window->isVisible());

        const QString full = Write(u"full.mov"_s, Movie(AllItems() + QList{TextItem(Type("nam"), "second")}));
        QVERIFY(ShowProperties(window, full));
        QVERIFY(window->isVisible());
        QVERIFY(dialogs.Shown().isEmpty());
        for (const QTInfoWindow::Row& row : QTInfoWindow::Rows()) {
            auto* field = window->findChild<QLineEdit*>(QLatin1String(row.field));
            QVERIFY2(field, row.field);
            QVERIFY(field->isReadOnly());
            QCOMPARE(field->text(), row.type + u" item"_s);
        }
        QVERIFY(!window->findChild<QWidget*>(u"MainChasingArrows"_s)->isVisible());

        // A damaged file: the message, and the texts of the movie before stay.
        const QString cut = Write(u"cut.mov"_s, Movie(AllItems()).chopped(3));
        QVERIFY(ShowProperties(window, cut));
        QCOMPARE(dialogs.CountWithMessage(kCannotOpen), 1);
        QCOMPARE(window->findChild<QLineEdit*>(u"ArtistField"_s)->text(), u"©ART item"_s);

        // A movie without user data changes nothing, silently.
        QVERIFY(ShowProperties(window, Write(u"bare.mov"_s, FileType() + Atom("moov", MovieHeader()))));
        QCOMPARE(dialogs.Shown().size(), 1);
        QCOMPARE(window->findChild<QLineEdit*>(u"ArtistField"_s)->text(), u"©ART item"_s);

        // User data holding none of the types empties every field. Of two requests in a row the later one's
        // texts are shown, whichever read ends first; the indicator turns while a file is read.
        window->ShowPropertiesOf(QFileInfo(full));
        QVERIFY(window->findChild<QWidget*>(u"MainChasingArrows"_s)->isVisible());
        QVERIFY(ShowProperties(window, Write(u"other.mov"_s, Movie({TextItem("name", "x")}))));
        QVERIFY(!window->IsReading());
        for (const QTInfoWindow::Row& row : QTInfoWindow::Rows())
            QCOMPARE(window->findChild<QLineEdit*>(QLatin1String(row.field))->text(), QString());
    }

    void windowShowsMacRomanAndMovieMadeByFfmpeg() {
        const QString path = myDir->filePath(u"made.mov"_s);
        QVERIFY(VmMediaFixtures::Movie(path, 64, 48, 0.5,
                                       {u"title=T"_s, u"copyright=C"_s, u"artist=caf\u00e9"_s}));
        QTInfoWindow* window = QTInfoWindow::Instance();
        QVERIFY(ShowProperties(window, path));
        QCOMPARE(window->findChild<QLineEdit*>(u"NameField"_s)->text(), u"T"_s);
        QCOMPARE(window->findChild<QLineEdit*>(u"CopyrightField"_s)->text(), u"C"_s);
        // ffmpeg stores UTF-8; each byte shows as its MacRoman character.
        QCOMPARE(window->findChild<QLineEdit*>(u"ArtistField"_s)->text(), u"caf√©"_s);
    }

    // Every tab's fields are 222 pixels wide at the design size, the tab shown first included, and widen
    // with the window; the labels stay where they are, the indicator keeps to the top right.
    void windowResizesAndClosesWithCtrlW() {
        QTInfoWindow* window = QTInfoWindow::Instance();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->size(), QSize(430, 280));
        auto* tabs = window->findChild<QTabWidget*>(u"TabPanel1"_s);
        auto* label = window->findChild<QLabel*>(u"StaticText8"_s);
        auto* arrows = window->findChild<QWidget*>(u"MainChasingArrows"_s);
        const QRect labelBefore = label->geometry();
        const int arrowsRight = window->width() - arrows->x();
        // The first field of any tab that is not `expected` wide, moved from its place, or reaching out of
        // its page.
        const auto wrongField = [&](int expected) {
            QString fault;
            for (int tab = 0; tab < tabs->count() && fault.isEmpty(); ++tab) {
                tabs->setCurrentIndex(tab);
                const QWidget* page = tabs->widget(tab);
                for (const QLineEdit* field : page->findChildren<QLineEdit*>()) {
                    if (field->width() != expected || field->x() != 138 ||
                        field->geometry().right() >= page->width()) {
                        fault = u"%1 is %2 wide in a page of %3"_s.arg(field->objectName())
                                    .arg(field->width())
                                    .arg(page->width());
                        break;
                    }
                }
            }
            tabs->setCurrentIndex(0);
            return fault;
        };
        QString fault = wrongField(222);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        window->resize(window->width() + 100, window->height() + 40);
        fault = wrongField(322);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(label->geometry(), labelBefore);
        QCOMPARE(window->width() - arrows->x(), arrowsRight);
        window->resize(430, 280);
        fault = wrongField(222);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));

        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        QPointer<QTInfoWindow> watched(window);
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY(!watched);
    }

private:
    // Asks the window for the file's properties as "Media Properties..." does and waits until it has shown
    // them; false when it never finished.
    static bool ShowProperties(QTInfoWindow* window, const QString& path) {
        QSignalSpy shown(window, &QTInfoWindow::PropertiesShown);
        window->ShowPropertiesOf(QFileInfo(path));
        return shown.wait(10000) || shown.size() == 1;
    }
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = myDir->filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path;
    }

    std::unique_ptr<QTemporaryDir> myDir;
};

VORL_TEST_MAIN(TestMediaInspector)
#include "TestMediaInspector.moc"
