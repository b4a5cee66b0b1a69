#include "core/VmTools.h"

#include "core/VmSettingsAccess.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace {

const QString kPrefix = QStringLiteral("Tovrin_WindowPositionPrefix_");

// Height of the strip along a window's top edge by which the user drags it.
constexpr int kTitleBarHeight = 24;
// How much of the title bar must be reachable on a screen.
constexpr int kGrabWidth = 48;
// A drag sends a stream of moves; the position is stored once the window has rested this long.
constexpr int kSaveDelayMs = 400;

bool titleBarReachable(const QRect& titleBar) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        const QRect visible = screen->availableGeometry().intersected(titleBar);
        if (visible.width() >= std::min(kGrabWidth, titleBar.width()) &&
            visible.height() >= kTitleBarHeight / 2)
            return true;
    }
    return false;
}

// A remembered position may belong to a screen that is gone: bring the title bar back onto the screen that
// lies nearest to it.
QPoint keepTitleBarOnScreen(const QWidget* window, QPoint position) {
    const int width = std::max(window->frameGeometry().width(), 1);
    const QRect titleBar(position, QSize(width, kTitleBarHeight));
    if (titleBarReachable(titleBar) || QGuiApplication::screens().isEmpty())
        return position;
    const QScreen* nearest = QGuiApplication::primaryScreen();
    qint64 nearestDistance = std::numeric_limits<qint64>::max();
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        const QPoint offset = screen->availableGeometry().center() - titleBar.center();
        const qint64 distance = qint64(offset.x()) * offset.x() + qint64(offset.y()) * offset.y();
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = screen;
        }
    }
    const QRect area = nearest->availableGeometry();
    const int left = std::clamp(position.x(), area.left(), area.left() + std::max(area.width() - width, 0));
    const int top =
        std::clamp(position.y(), area.top(), area.top() + std::max(area.height() - kTitleBarHeight, 0));
    return {left, top};
}

// Waits for a window to stop moving, then stores its last position; one per window. A window that goes away
// first still has its last position stored.
class VmPendingPositionSave : public QObject {
public:
    VmPendingPositionSave(QWidget* window, const QString& postfix)
        : QObject(window)
        , myKey(kPrefix + postfix) {
        setObjectName(Name());
        myTimer.setSingleShot(true);
        myTimer.setInterval(kSaveDelayMs);
        QObject::connect(&myTimer, &QTimer::timeout, this, &VmPendingPositionSave::Store);
    }

    ~VmPendingPositionSave() override {
        if (myTimer.isActive())
            Store();
    }

    static QString Name() { return QStringLiteral("VmPendingPositionSave"); }

    void Schedule(const QString& postfix, QPoint position) {
        // A window that changed its postfix stores what it had under the old one first.
        if (myKey != kPrefix + postfix) {
            if (myTimer.isActive())
                Store();
            myKey = kPrefix + postfix;
        }
        myPosition = position;
        myTimer.start();
    }

private:
    void Store() {
        myTimer.stop();
        if (VmSettingsAccess* settings = VmSettingsAccess::Registered())
            settings->SetText(myKey,
                              QString::number(myPosition.x()) + u',' + QString::number(myPosition.y()));
    }

    QString myKey;
    QPoint myPosition;
    QTimer myTimer;
};

} // namespace

namespace VmTools {

int LeadingInteger(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    qint64 value = 0;
    while (i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9') {
        value = std::min<qint64>(value * 10 + (text.at(i).unicode() - u'0'), std::numeric_limits<int>::max());
        ++i;
    }
    return static_cast<int>(negative ? -value : value);
}

void SetWindowPositionBasedOnPostfix(QWidget* window, const QString& postfix) {
    VmSettingsAccess* settings = VmSettingsAccess::Registered();
    if (!window || !settings)
        return;
    const QString value = settings->GetText(kPrefix + postfix);
    if (value.isEmpty())
        return;
    const QStringList fields = value.split(u',');
    const int left = LeadingInteger(fields.value(0));
    const int top = LeadingInteger(fields.value(1));
    if (left == 0 || top == 0)
        return;
    // The content corner, the one that is saved: move() would take it for the frame's corner while the
    // window is not yet created and for the content's afterwards.
    window->setGeometry(QRect(keepTitleBarOnScreen(window, QPoint(left, top)), window->size()));
}

void SaveWindowPositionBasedOnPostfix(QWidget* window, const QString& postfix) {
    if (!window || !VmSettingsAccess::Registered())
        return;
    // Found by name: the class has no meta-object of its own for findChild to tell it by.
    auto* pending = dynamic_cast<VmPendingPositionSave*>(
        window->findChild<QObject*>(VmPendingPositionSave::Name(), Qt::FindDirectChildrenOnly));
    if (!pending)
        pending = new VmPendingPositionSave(window, postfix);
    // The content's corner, known exactly on every platform; the frame's corner depends on the window
    // manager and is not known before the window is shown.
    pending->Schedule(postfix, window->geometry().topLeft());
}

} // namespace VmTools
