#pragma once

#include <QList>
#include <QPointer>
#include <QSize>
#include <QWidget>

// Keeps controls placed at fixed positions at their distances to the window edges they are tied to, the way
// the window layouts describe them: tied to left and right (or top and bottom) the control stretches, tied to
// right (bottom) only it moves. The container's size changes are applied as differences, so positions that
// something else changed in between (the splitter) are kept.
class VmAnchors {
public:
    enum Edge { Left = 1, Top = 2, Right = 4, Bottom = 8 };

    explicit VmAnchors(QSize layoutSize)
        : myLastSize(layoutSize) {}

    void Tie(QWidget* control, int edges) { myControls.append({control, edges}); }
    // Moves and stretches the controls for the container's new size.
    void Resize(QSize size);

private:
    struct Tied {
        QPointer<QWidget> control;
        int edges;
    };
    QList<Tied> myControls;
    QSize myLastSize;
};
