/*
 * Builds and runs the about box. The constructor loads the layout, sets fixed pixel fonts, fills
 * the version line from the current app version, has a separate filter object paint the logo and
 * centres the window on the primary screen. Instance keeps at most one window through a guarded
 * pointer that clears itself when the window, deleted on close, goes away. The window filters its
 * own two link labels: entering and leaving switches their bold weight, and a press opens the
 * maker's server page or the designer page through the URL opener.
 */
#include "help/AboutWindow.h"

#include "core/VmStandardEvent.h"
#include "help/VmHelpHost.h"
#include "help/VmWebForm.h"
#include "platform/VmUrlOpener.h"
#include "ui_AboutWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace {

// Guarded pointer that becomes null once the window deletes itself on close, so Instance then
// builds a fresh one.
QPointer<AboutWindow> theAbout;

// The logo fills the canvas whatever the picture's own size or shape.
class LogoPainter final : public QObject {
public:
    using QObject::QObject;

protected:
    // Paint events of the canvas are handled here instead of by the widget, and every other event
    // goes on to the canvas.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) {
            return false;
        }
        auto* canvas = static_cast<QWidget*>(watched);
        // Fetched anew on each paint rather than held by the filter.
        const QPixmap logo = VmHelpHost::Current().AppLogo();
        if (!logo.isNull()) {
            QPainter painter(canvas);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // The source is the whole pixmap and the target is the whole canvas, so proportions
            // are not kept: a 200 by 100 logo on a 100 by 100 canvas is squeezed to half its
            // width.
            painter.drawPixmap(canvas->rect(), logo, logo.rect());
        }
        // Returns true even with a null logo, so the canvas's own paint handling never runs.
        return true;
    }
};

// Pixel size, not point size, so text keeps the same pixel height whatever the screen's dpi.
void SetFont(QWidget* control, int pixels, bool bold) {
    QFont font = control->font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    control->setFont(font);
}

} // namespace

// Creates the window on the first call or after the previous one was closed and deleted; otherwise
// returns the open one.
AboutWindow* AboutWindow::Instance() {
    if (!theAbout) {
        theAbout = new AboutWindow;
    }
    return theAbout;
}

AboutWindow::AboutWindow()
    : myUi(std::make_unique<Ui::AboutWindow>()) {
    myUi->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // Covers windows built directly rather than through Instance, and an existing window keeps the
    // slot.
    if (!theAbout) {
        theAbout = this;
    }
    // The layout's sizes are pixels of a 72-dpi screen.
    SetFont(myUi->StaticText1, 14, true);
    SetFont(myUi->StaticText2, 12, false);
    SetFont(myUi->VersionInformation, 12, true);
    SetFont(myUi->StaticText3, 11, false);
    const VmAppVersion version = VmAppVersion::Current();
    myUi->VersionInformation->setText(VersionLine(version.major, version.minor));
    myUi->LogoCanvas->installEventFilter(new LogoPainter(this));
    for (QLabel* link : {myUi->StaticText2, myUi->StaticText3}) {
        // WA_Hover makes the labels receive Enter and Leave, which eventFilter turns into bold and
        // plain.
        link->setAttribute(Qt::WA_Hover);
        link->installEventFilter(this);
    }
    VmStandardEvent::Attach(this);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Moves the window so its centre meets the centre of the screen's available area. With no
        // primary screen it is not moved.
        move(screen->availableGeometry().center() - rect().center());
    }
}

AboutWindow::~AboutWindow() = default;

QString AboutWindow::VersionLine(int major, int minor) {
    // Example: 3 and 12 give "Version 3.12 [EN]".
    return u"Version "_s + QString::number(major) + u'.' + QString::number(minor) + u" [EN]"_s;
}

bool AboutWindow::eventFilter(QObject* watched, QEvent* event) {
    auto* link = qobject_cast<QLabel*>(watched);
    // qobject_cast yields null for anything that is not a label, which matches neither link, so
    // such events pass on.
    if (link != myUi->StaticText2 && link != myUi->StaticText3) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::Leave: {
        QFont font = link->font();
        // Bold on Enter, plain on Leave; returning false lets the label still handle the event
        // itself.
        font.setBold(event->type() == QEvent::Enter);
        link->setFont(font);
        return false;
    }
    case QEvent::MouseButtonPress: {
        // The first label opens the help host's maker server, and the other opens the designer
        // page.
        const QString page = link == myUi->StaticText2 ? VmHelpHost::Current().MakerServer() : DesignerPage();
        VmUrlOpener::Current().Open(QUrl(page));
        // The press is taken here, so no release follows for the label.
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}
