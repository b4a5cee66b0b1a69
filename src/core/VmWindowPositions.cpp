#include "core/VmTools.h"

#include "core/VmPrefKeys.h"
#include "core/VmSettingsAccess.h"
#include "platform/VmScreenFit.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace {

const QString kPrefix = VmPrefKey::kWindowPositionPrefix;

// A drag sends a stream of moves; the position is stored once the window has rested this long.
constexpr int kSaveDelayMs = 400;

// A field of a stored position: a whole number at its start (blanks before it and anything after it are
// allowed); none when it does not start with one.
std::optional<int> PositionField(const QString& field) {
    const QString text = field.trimmed();
    const qsizetype digit = text.startsWith(u'-') || text.startsWith(u'+') ? 1 : 0;
    if (text.size() <= digit || !text.at(digit).isDigit())
        return std::nullopt;
    return VmTools::LeadingInteger(text);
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
        VmSettingsAccess::Current().SetText(myKey, QString::number(myPosition.x()) + u',' +
                                                       QString::number(myPosition.y()));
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
    VmSettingsAccess& settings = VmSettingsAccess::Current();
    if (!window || !settings.HasStore())
        return;
    const QString value = settings.GetText(kPrefix + postfix);
    if (value.isEmpty())
        return;
    const QStringList fields = value.split(u',');
    // A window at the screen's left or top edge is stored with a zero, and comes back there too.
    const std::optional<int> left = PositionField(fields.value(0));
    const std::optional<int> top = PositionField(fields.value(1));
    if (!left || !top)
        return;
    // The content corner, the one that is saved: move() would take it for the frame's corner while the
    // window is not yet created and for the content's afterwards. A position from a screen that is gone, or
    // from a window that was smaller, is brought wholly onto a screen.
    window->setGeometry(QRect(VmWhollyOnScreen(window, QPoint(*left, *top)), window->size()));
}

void SaveWindowPositionBasedOnPostfix(QWidget* window, const QString& postfix) {
    if (!window || !VmSettingsAccess::Current().HasStore())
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
