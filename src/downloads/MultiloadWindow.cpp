/*
 * Runs the Multiload flow, in which a pattern URL is edited and its download count shown, a help
 * drawer lists the patterns, and a progress dialog is shown while the expanded series goes to the
 * downloader. Each of the three windows lives in a guarded pointer below and is made on first
 * request. CreateDownloads expands the pattern into mySeries, hides the window and starts a
 * zero-interval timer. Each timeout, QueueNextChunk appends up to kChunk URLs to the downloader
 * window and advances the progress. When the series is spent or no download folder is set,
 * FinishRun stops the timer and closes the windows.
 */
#include "downloads/MultiloadWindow.h"

#include "core/VmPrefKeys.h"
#include "core/VmStandardEvent.h"
#include "downloads/DownloaderWindow.h"
#include "downloads/VmDownloadHost.h"
#include "downloads/VmMultiloadPattern.h"
#include "model/VmMessageBox.h"
#include "platform/VmWindowActivation.h"
#include "ui_MLDrawerWindow.h"
#include "ui_MultiLoadCreateProgressWindow.h"
#include "ui_MultiloadWindow.h"

#include <QIcon>

namespace {

// Each window sets WA_DeleteOnClose, so closing it deletes it and clears its QPointer; the next
// Instance call then builds a fresh one.
QPointer<MultiloadWindow> theMultiload;
QPointer<MLDrawerWindow> theDrawer;
QPointer<MultiLoadCreateProgressWindow> theProgress;

} // namespace

// ---------------------------------------------------------------------------------------------------------

MultiLoadCreateProgressWindow* MultiLoadCreateProgressWindow::Instance() {
    if (!theProgress) {
        theProgress = new MultiLoadCreateProgressWindow;
    }
    return theProgress;
}

MultiLoadCreateProgressWindow::MultiLoadCreateProgressWindow(QWidget* parent)
    : QDialog(parent)
    , myUi(std::make_unique<Ui::MultiLoadCreateProgressWindow>()) {
    myUi->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
}

MultiLoadCreateProgressWindow::~MultiLoadCreateProgressWindow() = default;

void MultiLoadCreateProgressWindow::SetMax(int maximum) {
    myUi->MainProgress->setMaximum(maximum);
}

void MultiLoadCreateProgressWindow::SetValue(int value) {
    // Past its maximum a bar stops moving; the estimate may be lower than the series.
    myUi->MainProgress->setValue(qMin(value, myUi->MainProgress->maximum()));
    // The true count is kept in a property apart from the clamped bar value, so Value can answer
    // 1200 for a bar whose maximum is 1000; QueueNextChunk adds each chunk to it.
    myUi->MainProgress->setProperty("count", value);
}

int MultiLoadCreateProgressWindow::Value() const {
    return myUi->MainProgress->property("count").toInt();
}

// ---------------------------------------------------------------------------------------------------------

MLDrawerWindow* MLDrawerWindow::Instance(QWidget* parent) {
    if (!theDrawer) {
        theDrawer = new MLDrawerWindow(parent);
    }
    return theDrawer;
}

MLDrawerWindow* MLDrawerWindow::Existing() {
    return theDrawer;
}

MLDrawerWindow::MLDrawerWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool)
    , myUi(std::make_unique<Ui::MLDrawerWindow>()) {
    myUi->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // The three label texts are read side by side, so row for row they must stay aligned: pattern,
    // what replaces it, how many files it yields.
    myUi->StaticText8->setText(QStringLiteral("Pattern\n\n%d\n%2d\n%3d\n\n%c\n%2c\n"));
    myUi->StaticText9->setText(
        QStringLiteral("..will be replaced\n\n0, 1, 2, .., 9\n00, 01, 02, .., 10, 11, .. 99\n"
                       "000, 001, .., 011, .., 999\n\na, b, .. z, A, B, Z\n"
                       "aa, ab, ac, .. zz, .. bZ,  .. ZZ"));
    myUi->StaticText5->setText(
        QStringLiteral(".. will download\n\n10 files\n100 files\n1000 files\n\n50 files\n250 files"));
    myUi->StaticText1->setText(
        QStringLiteral("You may use several patterns in your Multiload URL. \nPlease note, "
                       "that 'big' patterns like %2d may result in a huge number of "
                       "downloads."));
}

MLDrawerWindow::~MLDrawerWindow() = default;

// ---------------------------------------------------------------------------------------------------------

MultiloadWindow* MultiloadWindow::Instance(QWidget* owner) {
    if (!theMultiload) {
        theMultiload = new MultiloadWindow;
    }
    theMultiload->Present(owner);
    return theMultiload;
}

MultiloadWindow* MultiloadWindow::Existing() {
    return theMultiload;
}

MultiloadWindow::MultiloadWindow()
    : myUi(std::make_unique<Ui::MultiloadWindow>()) {
    myUi->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // The constructor registers itself too, so a window built directly rather than through
    // Instance is still the one Existing returns; an already registered window is not displaced.
    if (!theMultiload) {
        theMultiload = this;
    }
    myUi->BevelButton3->setIcon(QIcon(QStringLiteral(":/images/193-help.svg")));
    connect(myUi->newURLField, &QLineEdit::textChanged, this, &MultiloadWindow::UpdateDownloadCount);
    connect(myUi->DownloadButton, &QPushButton::clicked, this, &MultiloadWindow::CreateDownloads);
    connect(myUi->CancelButton, &QPushButton::clicked, this, &QWidget::close);
    connect(myUi->BevelButton3, &QToolButton::toggled, this, &MultiloadWindow::ToggleHelp);
    VmStandardEvent::Attach(myUi->newURLField);
    // With a zero interval the timer fires once per turn of the event loop, so the windows repaint
    // and take input between chunks.
    myQueueTimer.setInterval(0);
    connect(&myQueueTimer, &QTimer::timeout, this, &MultiloadWindow::QueueNextChunk);
}

MultiloadWindow::~MultiloadWindow() {
    // The help drawer is closed along with the window.
    if (theDrawer) {
        theDrawer->close();
    }
}

void MultiloadWindow::Present(QWidget* owner) {
    // While a series is queued the window stays hidden; its progress window speaks for it.
    if (IsQueueing()) {
        return;
    }
    if (!isVisible()) {
        // It stands on its own, modal for the whole program: a window manager keeps such a panel above every
        // window of the program, where a sheet of one window could still be covered by the floating ones.
        // It opens over the top of the window that asked, as a sheet would.
        setWindowModality(Qt::ApplicationModal);
        // Without an owner the window keeps whatever position it had; with one, it is centred
        // horizontally on the owner's window and aligned to its top edge.
        if (owner) {
            const QRect area = owner->window()->geometry();
            move(area.center().x() - width() / 2, area.top());
        }
    }
    // Asked for again, it comes to the front wherever the focus is: an ordinary raise of a window without the
    // focus is refused by X11 window managers.
    VmBringToFront(this);
}

void MultiloadWindow::SetURL(const QString& url) {
    // Both fields start with the same URL; only newURLField is edited into the pattern and
    // counted.
    myUi->inURLField->setText(url);
    myUi->newURLField->setText(url);
    UpdateDownloadCount();
}

void MultiloadWindow::SetURL(const VmURLPtr& url) {
    if (url) {
        // Takes the URL's property named "1"; a null pointer leaves both fields unchanged.
        SetURL(url->GetProperty(QStringLiteral("1")));
    }
}

void MultiloadWindow::UpdateDownloadCount() {
    const qint32 count = VmMultiloadPattern::GetDownloadCountNumber(myUi->newURLField->text());
    QPalette palette = myUi->newURLInfoField->palette();
    // The count turns red above 1000 downloads; exactly 1000 stays black.
    palette.setColor(QPalette::WindowText, count > 1000 ? QColor(218, 10, 23) : QColor(Qt::black));
    myUi->newURLInfoField->setPalette(palette);
    myUi->newURLInfoField->setText(QString::number(count) + QStringLiteral(" downloads"));
}

void MultiloadWindow::ToggleHelp(bool shown) {
    // Unchecking the help button closes the drawer if one is open; checking it makes or reuses the
    // drawer and places it at the window's bottom left corner.
    if (!shown) {
        if (theDrawer) {
            theDrawer->close();
        }
        return;
    }
    MLDrawerWindow* drawer = MLDrawerWindow::Instance(this);
    drawer->move(frameGeometry().left(), frameGeometry().bottom());
    drawer->show();
}

void MultiloadWindow::CreateDownloads() {
    // A click while a series is being queued is ignored, so two series never mix in mySeries.
    if (IsQueueing()) {
        return;
    }
    const QString pattern = myUi->newURLField->text();
    mySeries.clear();
    myNext = 0;
    // The callback refuses any URL past kMaxSeries. A false result from EvalMatchURL is taken as a
    // series that is too long: what was gathered is dropped and nothing is queued.
    const bool whole = VmMultiloadPattern::EvalMatchURL(pattern, [this](const QString& url) {
        if (mySeries.size() >= kMaxSeries) {
            return false;
        }
        mySeries.append(url);
        return true;
    });
    if (!whole) {
        mySeries.clear();
        VmShowMessageBox(QStringLiteral("This Multiload URL would make more than ") +
                         QString::number(kMaxSeries) +
                         QStringLiteral(" downloads.\r\rPlease use fewer or smaller patterns."));
        return;
    }
    hide();
    MultiLoadCreateProgressWindow* progress = MultiLoadCreateProgressWindow::Instance();
    // The maximum is the pattern's count estimate, which can be lower than the real series;
    // SetValue clamps the bar for that case. The count starts at 1.
    progress->SetMax(VmMultiloadPattern::GetDownloadCountNumber(pattern));
    progress->SetValue(1);
    progress->show();
    // From here on IsQueueing is true, so Present keeps the window hidden until FinishRun.
    myQueueTimer.start();
}

void MultiloadWindow::QueueNextChunk() {
    // mid returns fewer items at the end. For example, a series of 2500 goes out as 1000, 1000 and
    // 500; after the third chunk myNext equals the size and the run finishes.
    const QStringList chunk = mySeries.mid(myNext, kChunk);
    myNext += chunk.size();
    // Appending may ask the user (no download folder), and in that question's loop the window may go.
    const QPointer<MultiloadWindow> self = this;
    DownloaderWindow::Instance()->AppendURL(chunk);
    if (!self) {
        return;
    }
    // The user may have closed the progress dialog, which deletes it, so it is reached only
    // through the guarded pointer.
    if (MultiLoadCreateProgressWindow* progress = theProgress) {
        progress->SetValue(progress->Value() + int(chunk.size()));
    }
    // Without a download folder nothing was queued: the rest would only repeat the same questions.
    if (myNext >= mySeries.size() || VmDownloadPrefs::Text(VmPrefKey::kLocalFolder).isEmpty()) {
        FinishRun();
    }
}

void MultiloadWindow::FinishRun() {
    // Stopping first keeps another timeout from reading the cleared series. close deletes this
    // window, so nothing may follow it.
    myQueueTimer.stop();
    mySeries.clear();
    if (theProgress) {
        theProgress->close();
    }
    close();
}
