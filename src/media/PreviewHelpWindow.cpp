/*
 * Shows the image preview's help as a floating tool window: the constructor fills the label with
 * the fixed text, grows the label and the window until the wrapped text fits, and centres the
 * window on the primary screen.
 */
#include "media/PreviewHelpWindow.h"

#include "core/VmSharedWindow.h"
#include "ui_PreviewHelpWindow.h"
#include "widgets/VmLayoutFont.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

PreviewHelpWindow* PreviewHelpWindow::Instance() {
    return VmSharedWindow<PreviewHelpWindow>([] { return new PreviewHelpWindow; });
}

PreviewHelpWindow::PreviewHelpWindow()
    : QWidget(nullptr, Qt::Tool)
    , myUi(std::make_unique<Ui::PreviewHelpWindow>()) {
    myUi->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    VmUseLayoutFont(this);
    QString shown = HelpText();
    QLabel* text = myUi->StaticText2;
    // The label breaks lines on line feeds, so each "\r\r" becomes the blank line between
    // paragraphs.
    text->setText(shown.replace(u'\r', u'\n'));
    // The text takes the lines this platform's font needs: the label and the window grow by what the layout's
    // height lacks, so the last paragraph is never cut.
    const int lacking = text->heightForWidth(text->width()) - text->height();
    // For example, a label 200 pixels tall whose text needs 230 at its width gives 30, and both
    // the label and the window grow by 30.
    if (lacking > 0) {
        text->resize(text->width(), text->height() + lacking);
        resize(width(), height() + lacking);
    }
    // Without a primary screen the window keeps its position.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect placed = geometry();
        placed.moveCenter(screen->availableGeometry().center());
        move(placed.topLeft());
    }
}

PreviewHelpWindow::~PreviewHelpWindow() = default;

QString PreviewHelpWindow::HelpText() {
    return QStringLiteral(
        "Preview visualizes downloaded image files.\r\r"
        "Besides standard graphics formats like GIF, JPEG, PNG, and TIFF Preview tries to show PDFs and "
        "vector "
        "graphics formats.\r\r"
        "Reveal in Finder - Shows the folder of the image file\r\r"
        "Open external - Opens the file using your system. Most likely, this will use Preview to show your "
        "files. \r\r"
        "Size to fit - Resizes the file to fit the size of the preview window.\r\r"
        "Note the slider in the lower left corner of the window. It allows to view previous files.");
}
