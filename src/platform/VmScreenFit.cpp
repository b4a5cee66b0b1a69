#include "platform/VmScreenFit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <limits>
#include <tuple>

namespace {

QMargins OwnFrameMargins(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

// Squared distance from a point to a rectangle; 0 inside it.
qint64 DistanceSquared(const QRect& area, QPoint point) {
    const qint64 dx = std::max({area.left() - point.x(), 0, point.x() - area.right()});
    const qint64 dy = std::max({area.top() - point.y(), 0, point.y() - area.bottom()});
    return dx * dx + dy * dy;
}

const QScreen* ScreenFor(QPoint point) {
    if (const QScreen* screen = QGuiApplication::screenAt(point))
        return screen;
    const QScreen* nearest = QGuiApplication::primaryScreen();
    qint64 nearestDistance = std::numeric_limits<qint64>::max();
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        const qint64 distance = DistanceSquared(screen->availableGeometry(), point);
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = screen;
        }
    }
    return nearest;
}

qint64 AreaCovered(const QRect& place, const QList<QRect>& parts) {
    qint64 covered = 0;
    for (const QRect& part : parts) {
        const QRect common = place & part;
        covered += qint64(common.width()) * common.height();
    }
    return covered;
}

// Where a frame of `size` on the screen's `area` covers the least of `controls`, then of `lesser`; of those
// places the one whose top right corner lies nearest `preferred`. While no edge of the frame crosses an edge
// of what lies under it, what it covers grows or shrinks at a steady rate as it moves, and so does its
// distance from `preferred` while it does not cross that: the least is found where each of the frame's edges
// meets an edge of something under it, of the screen or of the preferred place, and only there is it sought.
QRect LeastCovering(const QRect& area, QSize size, const QList<QRect>& controls, const QList<QRect>& lesser,
                    QPoint preferred) {
    QList<int> lefts{area.left(), area.right() + 1 - size.width(), preferred.x() + 1 - size.width()};
    QList<int> tops{area.top(), area.bottom() + 1 - size.height(), preferred.y()};
    for (const QList<QRect>* parts : {&controls, &lesser}) {
        for (const QRect& part : *parts) {
            lefts << part.left() << part.right() + 1 << part.left() - size.width()
                  << part.right() + 1 - size.width();
            tops << part.top() << part.bottom() + 1 << part.top() - size.height()
                 << part.bottom() + 1 - size.height();
        }
    }
    // Wholly on the screen; a frame larger than the screen keeps its top left corner on it.
    const auto onScreen = [](QList<int>& starts, int first, int last) {
        for (int& start : starts)
            start = std::max(std::min(start, last), first);
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    };
    onScreen(lefts, area.left(), area.right() + 1 - size.width());
    onScreen(tops, area.top(), area.bottom() + 1 - size.height());
    QRect best;
    std::tuple<qint64, qint64, qint64> bestCost{std::numeric_limits<qint64>::max(), 0, 0};
    for (const int top : tops) {
        for (const int left : lefts) {
            const QRect place(QPoint(left, top), size);
            const std::tuple<qint64, qint64, qint64> cost{AreaCovered(place, controls),
                                                          AreaCovered(place, lesser),
                                                          (place.topRight() - preferred).manhattanLength()};
            if (cost < bestCost) {
                bestCost = cost;
                best = place;
            }
        }
    }
    return best;
}

} // namespace

QMargins VmExpectedFrameMargins(const QWidget* window) {
    const QMargins own = OwnFrameMargins(window);
    if (!own.isNull())
        return own;
    // Window managers frame windows of one type alike (a tool window may get a slimmer frame than a
    // document window): another framed window of the same type is the best guess, any framed one the next.
    // A maximised window tells nothing: window managers draw it without side borders (openbox) or without
    // any frame.
    QMargins any;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget* other : windows) {
        if (other == window || !other->isVisible() ||
            (other->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            continue;
        const QMargins margins = OwnFrameMargins(other);
        if (margins.isNull())
            continue;
        if (other->windowType() == window->windowType())
            return margins;
        if (any.isNull())
            any = margins;
    }
    return any;
}

QPoint VmWhollyOnScreen(const QWidget* window, QPoint contentCorner) {
    const QMargins frame = VmExpectedFrameMargins(window);
    const QRect framed = QRect(contentCorner, window->size()).marginsAdded(frame);
    const QScreen* screen = ScreenFor(framed.center());
    if (!screen)
        return contentCorner;
    const QRect area = screen->availableGeometry();
    // The right and bottom edges first, so a window larger than the area ends at its top left corner.
    QPoint corner = framed.topLeft();
    corner.setX(std::max(std::min(corner.x(), area.right() + 1 - framed.width()), area.left()));
    corner.setY(std::max(std::min(corner.y(), area.bottom() + 1 - framed.height()), area.top()));
    return corner + QPoint(frame.left(), frame.top());
}

QSize VmAvailableContentSize(const QWidget* window) {
    const QMargins frame = VmExpectedFrameMargins(window);
    const QScreen* screen = ScreenFor(window->geometry().marginsAdded(frame).center());
    if (!screen)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QSize area = screen->availableGeometry().size();
    return QSize(std::max(0, area.width() - frame.left() - frame.right()),
                 std::max(0, area.height() - frame.top() - frame.bottom()));
}

void VmKeepWhollyOnScreen(QWidget* window) {
    if (!window || !window->isWindow() ||
        (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return;
    const QRect geometry = window->geometry();
    const QPoint corner = VmWhollyOnScreen(window, geometry.topLeft());
    if (corner != geometry.topLeft())
        // The content corner: move() would take it for the frame's corner while the window is not yet shown.
        window->setGeometry(QRect(corner, geometry.size()));
}

QRect VmDrawerGeometry(const QWidget* drawer, const QWidget* owner, int height, const VmDrawerCover& cover) {
    const QRect ownerFrame = owner->frameGeometry();
    const QMargins frame = VmExpectedFrameMargins(drawer);
    const int least = drawer->minimumHeight();
    const int wanted = std::clamp(height, least, drawer->maximumHeight());
    const int width = drawer->width() + frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    // The drawer's frame at (left, top), its content `contentHeight` high.
    const auto at = [&](int left, int top, int contentHeight) {
        return QRect(left + frame.left(), top + frame.top(), drawer->width(), contentHeight);
    };
    const QScreen* screen = ScreenFor(ownerFrame.center());
    if (!screen)
        return at(ownerFrame.right() + 1, owner->geometry().top(), wanted);
    const QRect area = screen->availableGeometry();
    // The drawer keeps a height of its own, which may exceed a low window's: at a window near the screen's
    // bottom it rises until it ends at the bottom edge.
    const int besideTop =
        std::max(std::min(owner->geometry().top(), area.bottom() + 1 - wanted - frameHeight), area.top());
    if (ownerFrame.right() + width <= area.right())
        return at(ownerFrame.right() + 1, besideTop, wanted);
    if (ownerFrame.left() - width >= area.left())
        return at(ownerFrame.left() - width, besideTop, wanted);
    // A window as wide as the screen: the drawer hangs below or above it, where it covers nothing of it.
    const int alignedLeft =
        std::max(std::min(ownerFrame.right() + 1 - width, area.right() + 1 - width), area.left());
    const int below = area.bottom() - ownerFrame.bottom() - frameHeight;
    if (below >= least)
        return at(alignedLeft, ownerFrame.bottom() + 1, std::min(wanted, below));
    const int above = ownerFrame.top() - area.top() - frameHeight;
    if (above >= least) {
        const int contentHeight = std::min(wanted, above);
        return at(alignedLeft, ownerFrame.top() - contentHeight - frameHeight, contentHeight);
    }
    // No room on the screen around the window (a maximised one): the drawer lies over the window's rows,
    // which the user scrolls to what it hides.
    const QRect rows = cover.rows & area;
    if (rows.width() >= width && rows.height() - frameHeight >= least)
        return at(rows.right() + 1 - width, rows.top(), std::min(wanted, rows.height() - frameHeight));
    // Rows too low for it: the drawer lies over more of the window, where it covers the least. The window's
    // controls come first, for what the drawer hides of them the user cannot reach at all while it is open;
    // of them as little as can be, since a control partly covered still answers where it shows. The lesser
    // parts only name what the user sees (column headings), and the window's frame only does what the window
    // manager's keys and menu do as well: they are covered before any control, and as little as can be too.
    QList<QRect> lesser = cover.lesser;
    const QRect content = owner->geometry();
    for (const QRect& edge :
         {QRect(ownerFrame.topLeft(), QPoint(ownerFrame.right(), content.top() - 1)),
          QRect(QPoint(ownerFrame.left(), content.top()), QPoint(content.left() - 1, content.bottom())),
          QRect(QPoint(content.right() + 1, content.top()), QPoint(ownerFrame.right(), content.bottom())),
          QRect(QPoint(ownerFrame.left(), content.bottom() + 1), ownerFrame.bottomRight())}) {
        if (!edge.isEmpty())
            lesser.append(edge);
    }
    const QRect place = LeastCovering(area, QSize(width, least + frameHeight), cover.controls, lesser,
                                      cover.rows.isEmpty() ? ownerFrame.topRight() : cover.rows.topRight());
    return at(place.left(), place.top(), least);
}
