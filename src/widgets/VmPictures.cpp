/*
 * Renders SVG resources into pixmaps and cursors. Each picture accessor, made by the macro, owns a
 * function-local static slot that caches its pixmap after the first successful read; a failed read
 * leaves the slot empty, so the next call tries again. Cursors are rendered anew on every call.
 * The application logo is drawn from two cached pictures, the second turned into the first's alpha
 * channel.
 */
#include "widgets/VmPictures.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// A picture resource: its number and name give the file; a transparent one loses its white pixels,
// as the original picture property did, so the background shows through.
struct PictureSlot {
    int myNumber;
    const char* myName;
    bool myTransparent;
    std::optional<QPixmap> myPicture;
};

// Answers a null image when the file is missing or not valid SVG, which every caller tests with
// isNull(). The image is filled transparent first so the parts the SVG leaves undrawn stay clear.
QImage RenderSvg(const QString& path) {
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) {
        return {};
    }
    QImage image(renderer.defaultSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

// Only fully opaque, pure white pixels become 0 (transparent black); near-white or partly
// transparent ones keep their colour. The conversion makes every pixel a 32-bit QRgb, which the
// scanline cast needs.
void ClearWhitePixels(QImage& image) {
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) == 255 && (line[x] & 0xFFFFFF) == 0xFFFFFF) {
                line[x] = 0;
            }
        }
    }
}

// The pointer points into the static slot, so it stays valid for the whole run. For example, the
// slot for number 168 and name mail16 reads ":/images/168-mail16.svg".
const QPixmap* Picture(PictureSlot& slot) {
    if (slot.myPicture) {
        return &*slot.myPicture;
    }
    const QString path =
        QStringLiteral(":/images/%1-%2.svg").arg(slot.myNumber).arg(QLatin1String(slot.myName));
    QImage image = RenderSvg(path);
    if (image.isNull()) {
        return nullptr;
    }
    if (slot.myTransparent) {
        ClearWhitePixels(image);
    }
    slot.myPicture = QPixmap::fromImage(image);
    return &*slot.myPicture;
}

// Unlike pictures, nothing is cached: a null image yields no cursor, and the caller keeps its own.
std::optional<QCursor> Cursor(int number, const char* name, QPoint hotSpot) {
    const QImage image =
        RenderSvg(QStringLiteral(":/cursors/%1-%2.svg").arg(number).arg(QLatin1String(name)));
    if (image.isNull()) {
        return std::nullopt;
    }
    return QCursor(QPixmap::fromImage(image), hotSpot.x(), hotSpot.y());
}

} // namespace

// #name makes the accessor's name also the name in the resource's file name, and each accessor
// gets its own slot, initialised on its first call.
#define VM_PICTURE(name, number, transparent)                                                                \
    const QPixmap* VmPictures::name() {                                                                      \
        static PictureSlot slot{number, #name, transparent, std::nullopt};                                   \
        return Picture(slot);                                                                                \
    }

VM_PICTURE(mail16, 168, true)
VM_PICTURE(web16, 169, true)
VM_PICTURE(music16, 170, true)
VM_PICTURE(foldr16, 171, true)
VM_PICTURE(smallC, 174, false)
VM_PICTURE(hd16, 175, true)
VM_PICTURE(open16, 177, true)
VM_PICTURE(pause16, 178, true)
VM_PICTURE(splay16, 180, true)
VM_PICTURE(help, 193, true)
VM_PICTURE(reload18, 201, true)
VM_PICTURE(Wemtugr16, 213, true)
VM_PICTURE(Wemtugb16, 214, true)
VM_PICTURE(Wemtugg16, 215, true)
VM_PICTURE(VorlLogo128px, 216, false)
VM_PICTURE(VorlLogo128pxMask, 217, false)

#undef VM_PICTURE

std::optional<QCursor> VmPictures::ClosedHand() {
    return Cursor(168, "ClosedHand", QPoint(8, 8));
}

std::optional<QCursor> VmPictures::OpenHand() {
    return Cursor(169, "OpenHand", QPoint(8, 8));
}

QPixmap VmPictures::ComposeAppLogo() {
    const QPixmap* logo = VorlLogo128px();
    if (!logo) {
        return {};
    }
    const QPixmap* mask = VorlLogo128pxMask();
    QImage composed(logo->size(), QImage::Format_ARGB32);
    // A null composed image (allocation failed) or an unreadable mask falls back to the bare logo.
    if (composed.isNull() || !mask) {
        return *logo;
    }
    composed.fill(Qt::transparent);
    {
        QPainter painter(&composed);
        painter.drawPixmap(0, 0, *logo);
    }
    // The mask is drawn into the picture's alpha: black keeps a pixel, white clears it.
    const QImage maskImage = mask->toImage().scaled(logo->size()).convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < composed.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(composed.scanLine(y));
        const uchar* maskLine = maskImage.constScanLine(y);
        for (int x = 0; x < composed.width(); ++x) {
            // Alpha is the inverted grey: black 0 gives 255 (opaque), white 255 gives 0 (clear), a
            // mid grey of 128 gives 127.
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), 255 - maskLine[x]);
        }
    }
    return QPixmap::fromImage(composed);
}
