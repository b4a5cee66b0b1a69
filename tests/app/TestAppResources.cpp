/*
 * Checks the program's built-in pictures, hand cursors and declared file types. Each picture
 * accessor is a row of data-driven cases, so one test covers every picture. Every accessor must
 * return the same non-null pixmap on each call, with the expected square size. Transparent rows
 * must also hold no fully opaque white pixel. Other cases draw a picture over red, compose the
 * logo with its mask, and look up file types by name and file name.
 */
#include "app/FileTypes.h"
#include "support/VmTestPrograms.h"
#include "widgets/VmPictures.h"

#include <QPainter>
#include <QTest>

// The program's pictures, cursors and declared file types.
class TestAppResources : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void picturesAreReadOnceAndShared_data();
    void picturesAreReadOnceAndShared();
    void transparentPicturesLetTheBackgroundThrough();
    void logoIsComposedWithItsMask();
    void cursors();
    void fileTypes();
};

using Accessor = const QPixmap* (*)();
// Lets a QTest column hold a plain function pointer, so each row can name the accessor to call.
Q_DECLARE_METATYPE(Accessor)

void TestAppResources::picturesAreReadOnceAndShared_data() {
    QTest::addColumn<Accessor>("accessor");
    QTest::addColumn<int>("edge");
    QTest::addColumn<bool>("transparent");
    QTest::newRow("mail16") << &VmPictures::mail16 << 16 << true;
    QTest::newRow("web16") << &VmPictures::web16 << 16 << true;
    QTest::newRow("music16") << &VmPictures::music16 << 16 << true;
    QTest::newRow("foldr16") << &VmPictures::foldr16 << 16 << true;
    // Rows marked false only have their sharing and size checked; opaque white pixels are allowed
    // in them.
    QTest::newRow("smallC") << &VmPictures::smallC << 8 << false;
    QTest::newRow("hd16") << &VmPictures::hd16 << 16 << true;
    QTest::newRow("open16") << &VmPictures::open16 << 16 << true;
    QTest::newRow("pause16") << &VmPictures::pause16 << 16 << true;
    QTest::newRow("splay16") << &VmPictures::splay16 << 16 << true;
    QTest::newRow("help") << &VmPictures::help << 16 << true;
    QTest::newRow("reload18") << &VmPictures::reload18 << 18 << true;
    QTest::newRow("Wemtugr16") << &VmPictures::Wemtugr16 << 16 << true;
    QTest::newRow("Wemtugb16") << &VmPictures::Wemtugb16 << 16 << true;
    QTest::newRow("Wemtugg16") << &VmPictures::Wemtugg16 << 16 << true;
    QTest::newRow("VorlLogo128px") << &VmPictures::VorlLogo128px << 128 << false;
    QTest::newRow("VorlLogo128pxMask") << &VmPictures::VorlLogo128pxMask << 128 << false;
}

void TestAppResources::picturesAreReadOnceAndShared() {
    QFETCH(Accessor, accessor);
    QFETCH(int, edge);
    QFETCH(bool, transparent);
    const QPixmap* first = accessor();
    QVERIFY(first);
    // A second call must give back the very same pointer, so the picture is read once and then
    // shared, not loaded again.
    QCOMPARE(accessor(), first);
    QCOMPARE(first->size(), QSize(edge, edge));
    // A transparent picture keeps no opaque white pixel; the others keep theirs.
    const QImage image = first->toImage().convertToFormat(QImage::Format_ARGB32);
    bool opaqueWhite = false;
    // The outer condition stops the scan once a white pixel is found; the inner break only leaves
    // the current row.
    for (int y = 0; y < image.height() && !opaqueWhite; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // After conversion to ARGB32, pixel() carries alpha, so a white pixel that is even
            // slightly transparent does not match.
            if (image.pixel(x, y) == qRgba(255, 255, 255, 255)) {
                opaqueWhite = true;
                break;
            }
        }
    }
    if (transparent) {
        QVERIFY(!opaqueWhite);
    }
}

void TestAppResources::transparentPicturesLetTheBackgroundThrough() {
    // The envelope's body is white: over red it shows red.
    QImage canvas(16, 16, QImage::Format_ARGB32);
    canvas.fill(Qt::red);
    {
        QPainter painter(&canvas);
        painter.drawPixmap(0, 0, *VmPictures::mail16());
    }
    // The painter's block has ended by now, so painting is finished before the pixel is read.
    QCOMPARE(canvas.pixelColor(8, 11), QColor(Qt::red));
    // The logo is not transparent: its white corner stays white.
    QCOMPARE(VmPictures::VorlLogo128px()->toImage().pixelColor(1, 1), QColor(Qt::white));
}

void TestAppResources::logoIsComposedWithItsMask() {
    const QImage logo = VmPictures::ComposeAppLogo().toImage();
    QCOMPARE(logo.size(), QSize(128, 128));
    // The mask makes the corner fully transparent (alpha 0) and leaves the centre fully opaque
    // (alpha 255).
    QCOMPARE(qAlpha(logo.pixel(1, 1)), 0);
    QCOMPARE(qAlpha(logo.pixel(64, 64)), 255);
}

void TestAppResources::cursors() {
    const std::optional<QCursor> open = VmPictures::OpenHand();
    const std::optional<QCursor> closed = VmPictures::ClosedHand();
    QVERIFY(open && closed);
    QVERIFY(!open->pixmap().isNull());
    // For a 16 by 16 cursor, (8, 8) is the centre.
    QCOMPARE(open->hotSpot(), QPoint(8, 8));
    QVERIFY(open->pixmap().toImage() != closed->pixmap().toImage());
}

void TestAppResources::fileTypes() {
    // Find needs the table this call fills.
    FileTypes::Initialize();
    const VmFileType* tovrin = FileTypes::Find(u"application/Tovrin"_qs);
    QVERIFY(tovrin);
    // Find returns the registered object itself, not an equal copy.
    QCOMPARE(tovrin, &FileTypes::pApplicationTovrin());
    QCOMPARE(tovrin->Extensions, u".tvr"_qs);
    QCOMPARE(tovrin->MacType, u"Tvrd"_qs);
    QCOMPARE(tovrin->MacCreator, u"Tvru"_qs);
    QCOMPARE(FileTypes::Find(u"text"_qs)->MacCreator, u"R*ch"_qs);
    QCOMPARE(FileTypes::Find(u"any/any"_qs)->Extensions, u"*"_qs);
    QCOMPARE(FileTypes::DialogFilter(u"application/Tovrin"_qs), u"Vorl collection (*.tvr)"_qs);
    // A type without a filter text gives an empty filter.
    QVERIFY(FileTypes::DialogFilter(u"text"_qs).isEmpty());
    // The extension match ignores case: "My.TVR" matches ".tvr".
    QVERIFY(FileTypes::Accepts(u"application/Tovrin"_qs, u"My.TVR"_qs));
    QVERIFY(!FileTypes::Accepts(u"application/Tovrin"_qs, u"notes.txt"_qs));
    // The "*" extension of any/any accepts any file name.
    QVERIFY(FileTypes::Accepts(u"any/any"_qs, u"notes.txt"_qs));
    // A type that was never declared gives null.
    QVERIFY(!FileTypes::Find(u"image/png"_qs));
}

VORL_TEST_MAIN(TestAppResources)
#include "TestAppResources.moc"
