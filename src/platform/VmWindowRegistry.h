#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// How a window floats and belongs, as the program's window rules need to know it.
enum class VmWindowKind { Document, Sheet, Modal, Floating, GlobalFloating, Drawer };

// The program's windows in front-to-back order. Qt has no z-order API, so the order is kept from what the
// windows go through: a window that gets the keyboard comes to the front, and so does one shown while no
// window of the program has the keyboard; one shown while another has it comes right behind that one (it
// comes up without the keyboard, or gets it a moment later). The front window is the one the keys go to.
// It watches every top-level widget from the application's start, and as windows are shown keeps the
// floating windows and the dialogs that hold up the program above the others, and the windows the program
// places wholly on the screen. Whenever another window of the program is raised, the dialogs are raised
// again after it: however a dialog came up (from a menu, a drop, a call from another program, a timer), no
// window of the program comes over it.
class VmWindowRegistry : public QObject {
    Q_OBJECT
public:
    static VmWindowRegistry& Instance();

    // Every live top-level widget, front first, hidden ones included.
    QList<QWidget*> WindowsFrontToBack();

    // The kind set with SetKind, otherwise the one its window flags and modality give.
    static VmWindowKind KindOf(const QWidget* window);
    static void SetKind(QWidget* window, VmWindowKind kind);
    // Marks a window the user must read before the others (the report of a failure): it shows above the
    // floating windows, as a message box does, although it holds nothing up.
    static void SetShowsAboveFloaters(QWidget* window);
    // Gives a drawer what places it at its window's edge. The drawer is placed with a frame guessed from the
    // program's other windows until the window manager has framed it; it is placed again then.
    static void SetDrawerPlacement(QWidget* drawer, std::function<void()> place);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit VmWindowRegistry(QObject* parent);
    void BringToFront(QWidget* window);
    void PlaceBehind(QWidget* window, const QWidget* front);
    void Shown(QWidget* window);
    void Framed(QWidget* window);
    static void KeepAbove(QWidget* window, bool above);
    // Raises the shown windows that show above the floating ones in the window manager's stacking.
    void RaiseDialogs();
    void ApplicationStateChanged(Qt::ApplicationState state);

    QList<QPointer<QWidget>> myOrder;
    // The shown windows whose frame is still to be checked against the screen's edges.
    QList<QPointer<QWidget>> myFitPending;
    QHash<const QObject*, std::function<void()>> myDrawerPlacements;
};
