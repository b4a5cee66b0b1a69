/*
 * Previews pictures from finished downloads: ShowFile adds each path to the picture history, the
 * slider selects an entry, and PreviewFile hands its picture to the canvas, which paints it at
 * natural size or fitted, or else paints a note. The title, the counter and the action menu follow
 * the entry shown, and pictures that cannot be added raise one reused non-modal warning. The
 * window is kept single through a guarded pointer, deletes itself on close, and saves its position
 * under its own postfix.
 */
#include "media/PreviewImageWindow.h"

#include "core/VmStandardEvent.h"
#include "core/VmTools.h"
#include "media/PreviewHelpWindow.h"
#include "platform/VmUrlOpener.h"
#include "ui_PreviewImageWindow.h"
#include "widgets/VmAnchors.h"
#include "widgets/VmLayoutFont.h"

#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QResizeEvent>

namespace {

// Cleared when the window is deleted on close, so Instance then makes a new one.
QPointer<PreviewImageWindow> thePreview;
// Key under which the window's position is saved and restored.
const QString kPreviewImageWindowPostfix = QStringLiteral("IMP");

} // namespace

void VmPreviewCanvas::SetPicture(const QImage& picture, bool sizeToFit) {
    myPicture = picture;
    mySizeToFit = sizeToFit;
    update();
}

void VmPreviewCanvas::SetNote(const QString& note) {
    myNote = note;
    update();
}

// The picture always sits at the origin; when fitted, its sizes are handed to
// VmTools::PassRectInRect with the canvas sizes, which may change them in place.
QRect VmPreviewCanvas::PictureRect(QSize picture, QSize canvas, bool sizeToFit) {
    int width = picture.width();
    int height = picture.height();
    if (sizeToFit)
        VmTools::PassRectInRect(canvas.width(), canvas.height(), width, height);
    return QRect(0, 0, width, height);
}

void VmPreviewCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect whole = rect();
    painter.eraseRect(whole);
    // A picture that cannot be shown leaves a grey canvas with the note wrapped inside an 8-pixel
    // margin.
    if (myPicture.isNull()) {
        painter.fillRect(whole, QColor(220, 220, 220));
        if (!myNote.isEmpty()) {
            painter.setPen(Qt::black);
            painter.drawText(whole.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, myNote);
        }
    } else {
        const QRect target = PictureRect(myPicture.size(), size(), mySizeToFit);
        // Only the part inside the canvas is drawn, so a large picture at natural size costs no more than
        // the canvas.
        const QRect visible = target.intersected(whole);
        // At unchanged size the target sits at the origin, so the visible part of the canvas is
        // also the source rectangle; a fitted picture of another size is scaled whole into the
        // target.
        if (target.size() == myPicture.size())
            painter.drawImage(visible.topLeft(), myPicture, visible);
        else
            painter.drawImage(target, myPicture);
    }
    painter.setPen(QColor(100, 100, 100));
    painter.setBrush(Qt::NoBrush);
    // Shrunk by one pixel so the one-pixel frame's right and bottom edges fall inside the canvas.
    painter.drawRect(whole.adjusted(0, 0, -1, -1));
}

PreviewImageWindow* PreviewImageWindow::Instance() {
    if (!thePreview)
        thePreview = new PreviewImageWindow;
    return thePreview;
}

PreviewImageWindow* PreviewImageWindow::Existing() {
    return thePreview;
}

PreviewImageWindow::PreviewImageWindow()
    : myUi(std::make_unique<Ui::PreviewImageWindow>()) {
    myUi->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // Also registers a window made directly rather than through Instance.
    if (!thePreview)
        thePreview = this;
    VmUseLayoutFont(this);
    myUi->BevelButton1->setIcon(QIcon(QStringLiteral(":/images/193-help.svg")));
    myUi->ActionBevelButton->setMenu(new QMenu(myUi->ActionBevelButton));
    // The anchors take the design size; resizeEvent hands them each new size.
    myAnchors = std::make_unique<VmAnchors>(size());
    using A = VmAnchors;
    myAnchors->Tie(myUi->MainPreviewCanvas, A::Left | A::Top | A::Right | A::Bottom);
    myAnchors->Tie(myUi->FileSelectSlider, A::Left | A::Right | A::Bottom);
    myAnchors->Tie(myUi->CounterField, A::Left | A::Bottom);
    myAnchors->Tie(myUi->SizeToFitCheckBox, A::Left | A::Top | A::Right);
    myAnchors->Tie(myUi->ActionBevelButton, A::Left | A::Top);
    myAnchors->Tie(myUi->BevelButton1, A::Top | A::Right);
    myAnchors->Tie(myUi->MainChaisingArrows, A::Top | A::Right);

    connect(myUi->SizeToFitCheckBox, &QCheckBox::toggled, this,
            [this](bool on) { myUi->MainPreviewCanvas->SetPicture(myPicture, on); });
    connect(myUi->FileSelectSlider, &QSlider::valueChanged, this, [this] { PreviewFile(); });
    connect(myUi->BevelButton1, &QToolButton::clicked, this, [] {
        PreviewHelpWindow* help = PreviewHelpWindow::Instance();
        help->show();
        help->raise();
    });
    // The action's "index" property, set in FillActionButton, chooses what HandleCMAction does.
    connect(myUi->ActionBevelButton->menu(), &QMenu::triggered, this,
            [this](QAction* chosen) { HandleCMAction(chosen->property("index").toInt()); });
    FillActionButton();
    VmStandardEvent::Attach(this);
}

PreviewImageWindow::~PreviewImageWindow() = default;

void PreviewImageWindow::FillActionButton() {
    QMenu* menu = myUi->ActionBevelButton->menu();
    menu->clear();
    const QStringList captions{QStringLiteral("Reveal Download Folder"), QStringLiteral("Open Entry...")};
    for (int index = 0; index < captions.size(); ++index)
        menu->addAction(captions.at(index))->setProperty("index", index);
    // The last action is "Open Entry...", kept so PreviewFile can disable it for an entry with no
    // file.
    myOpenEntry = menu->actions().constLast();
}

void PreviewImageWindow::ShowFile(const QString& path) {
    myUi->MainChaisingArrows->setVisible(true);
    // An empty path is treated as no picture without reaching the history.
    const VmPictureHistory::Outcome outcome =
        path.isEmpty() ? VmPictureHistory::Outcome::NotAPicture : myHistory.Add(path);
    if (outcome == VmPictureHistory::Outcome::NoSize) {
        Refuse(QStringLiteral("The picture \"") + QFileInfo(path).fileName() +
               QStringLiteral("\" has no size (0 pixels) and is not shown."));
    } else if (outcome == VmPictureHistory::Outcome::TooLarge) {
        Refuse(QStringLiteral("The picture \"") + QFileInfo(path).fileName() +
               QStringLiteral("\" is too large to show."));
    }
    if (outcome == VmPictureHistory::Outcome::Added) {
        QSlider* slider = myUi->FileSelectSlider;
        const int last = myHistory.Count() - 1;
        // An empty history counts as standing on the newest entry.
        const bool following = last == 0 || slider->value() == slider->maximum();
        slider->setEnabled(true);
        slider->setMaximum(last);
        // For example, with three entries and the slider on the third, a fourth is followed: the
        // maximum becomes 3 and setValue(3) shows it; with the slider on the first, the fourth
        // only lengthens the range and the counter reads "1/4". For the first entry the slider
        // already stands on 0, so no change is signalled and PreviewFile is called directly.
        if (following) {
            if (slider->value() != last)
                slider->setValue(last); // shows the entry through the slider's change
            else
                PreviewFile();
        }
        UpdateCounter();
    }
    myUi->MainChaisingArrows->setVisible(false);
}

void PreviewImageWindow::PreviewFile() {
    if (myHistory.Count() == 0)
        return;
    myUi->MainChaisingArrows->setVisible(true);
    const int index = myUi->FileSelectSlider->value();
    PreviewFile(index, myHistory.Picture(index));
    myUi->MainChaisingArrows->setVisible(false);
}

void PreviewImageWindow::PreviewFile(int index, const QImage& picture) {
    // An index outside the history changes nothing shown, but the action button and the counter
    // are still brought up to date.
    if (index >= 0 && index < myHistory.Count()) {
        myFI = index;
        myPicture = picture;
        const VmPictureHistory::Entry& entry = myHistory.At(index);
        // An entry whose bytes were not kept and whose file went away (or changed) shows that, so the title,
        // the counter and the actions all speak of the entry under the slider.
        const bool gone = picture.isNull();
        // Whether the path still exists decides which reason the note and the title give.
        const QString missing = QFileInfo::exists(entry.path) ? QStringLiteral("file unreadable")
                                                              : QStringLiteral("file not found");
        myUi->MainPreviewCanvas->SetPicture(myPicture, myUi->SizeToFitCheckBox->isChecked());
        myUi->MainPreviewCanvas->SetNote(gone ? QStringLiteral("\"") + entry.displayName +
                                                    QStringLiteral("\" can no longer be shown: ") + missing +
                                                    QStringLiteral(".")
                                              : QString());
        setWindowTitle(QStringLiteral("Preview : ") + entry.displayName + QStringLiteral(" [") +
                       (gone ? missing
                             : QString::number(entry.size.width()) + QStringLiteral(" x ") +
                                   QString::number(entry.size.height()) + QStringLiteral(" pixels, ") +
                                   QString::number(entry.depth) + QStringLiteral(" b depth")) +
                       QStringLiteral("]"));
        myOpenEntry->setEnabled(!gone);
    }
    // The action menu stays disabled until some entry has been shown.
    myUi->ActionBevelButton->setEnabled(myFI >= 0);
    UpdateCounter();
}

void PreviewImageWindow::UpdateCounter() {
    const QSlider* slider = myUi->FileSelectSlider;
    // One-based: the slider on 2 with maximum 3 reads "3/4".
    myUi->CounterField->setText(myHistory.Count() == 0 ? QStringLiteral("-/-")
                                                       : QString::number(slider->value() + 1) + u'/' +
                                                             QString::number(slider->maximum() + 1));
}

// Indices other than 0 and 1 do nothing.
void PreviewImageWindow::HandleCMAction(int index) {
    if (index == 0)
        RevealInFinder();
    else if (index == 1)
        OpenExternal();
}

void PreviewImageWindow::RevealInFinder() {
    // Opens the folder holding the shown entry's file through the URL opener.
    if (myFI >= 0)
        VmUrlOpener::Current().Open(QUrl::fromLocalFile(QFileInfo(myHistory.At(myFI).path).absolutePath()));
}

void PreviewImageWindow::OpenExternal() {
    // The enabled check keeps a caller other than the menu from opening an entry whose picture is
    // gone.
    if (myFI >= 0 && myOpenEntry->isEnabled())
        VmUrlOpener::Current().Open(QUrl::fromLocalFile(myHistory.At(myFI).path));
}

void PreviewImageWindow::Refuse(const QString& message) {
    // A download that completes is no reason to stop the user with a modal box: the note waits beside the
    // preview, and a later one replaces its text. It bears the program's name, as every message box does: the
    // preview's title names the picture shown, which is not the one refused.
    if (!myRefusal) {
        // The box deletes itself when closed and the guarded pointer then reads null, so the next
        // refusal builds a new one; plain text shows file names literally.
        myRefusal = new QMessageBox(QMessageBox::Warning, QString(), QString(), QMessageBox::Ok, this);
        myRefusal->setObjectName(QStringLiteral("PreviewRefusal"));
        myRefusal->setWindowModality(Qt::NonModal);
        myRefusal->setTextFormat(Qt::PlainText);
        myRefusal->setAttribute(Qt::WA_DeleteOnClose);
    }
    myRefusal->setText(message);
    myRefusal->show();
    myRefusal->raise();
}

void PreviewImageWindow::showEvent(QShowEvent* event) {
    // Only the first show restores the saved position, so a window hidden and shown again stays
    // where it was.
    if (!myPositionRestored) {
        myPositionRestored = true;
        VmTools::SetWindowPositionBasedOnPostfix(this, kPreviewImageWindowPostfix);
    }
    QWidget::showEvent(event);
}

void PreviewImageWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Moves while the window is hidden, such as during construction, are not saved.
    if (isVisible())
        VmTools::SaveWindowPositionBasedOnPostfix(this, kPreviewImageWindowPostfix);
}

void PreviewImageWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    myAnchors->Resize(event->size());
}
