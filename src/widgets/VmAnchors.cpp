/*
 * Shifts or stretches each tied control by how much the container changed since the last call,
 * axis by axis.
 */
#include "widgets/VmAnchors.h"

namespace {
// The new start and length along one axis for a change of `delta`.
void Apply(int edges, int nearEdge, int farEdge, int delta, int& start, int& length) {
    // Not tied to the far edge, the control stays put. Tied to both edges, a width of 200 with a
    // delta of 50 becomes 250; tied to the far edge alone, x moves by 50.
    if ((edges & farEdge) == 0)
        return;
    if (edges & nearEdge)
        length += delta;
    else
        start += delta;
}
} // namespace

void VmAnchors::Resize(QSize size) {
    const int dx = size.width() - myLastSize.width();
    const int dy = size.height() - myLastSize.height();
    myLastSize = size;
    if (dx == 0 && dy == 0)
        return;
    for (const Tied& tied : std::as_const(myControls)) {
        if (!tied.control)
            continue;
        QRect geometry = tied.control->geometry();
        int x = geometry.x(), y = geometry.y(), width = geometry.width(), height = geometry.height();
        Apply(tied.edges, Left, Right, dx, x, width);
        Apply(tied.edges, Top, Bottom, dy, y, height);
        tied.control->setGeometry(x, y, width, height);
    }
}
