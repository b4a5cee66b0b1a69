#pragma once

#include <QDialog>

#include <functional>

// Modal dialogs of the collection window that tests answer in place: while a script is set for a dialog
// class, showing a dialog of that class runs the script (which fills fields and presses buttons) instead of
// waiting in a modal loop.
template <typename Dialog> class VmModalScript {
public:
    using Script = std::function<void(Dialog&)>;
    static void SetScript(Script script) { TheScript() = std::move(script); }

protected:
    // Shows the dialog until it hides itself: as a sheet of `parent` when one is given, otherwise
    // application-modal. The one place these dialogs run a modal loop, as the user's answer is needed.
    static void RunModal(Dialog& dialog, QWidget* parent) {
        if (TheScript()) {
            TheScript()(dialog);
            return;
        }
        if (parent) {
            dialog.setParent(parent, Qt::Sheet);
            dialog.setWindowModality(Qt::WindowModal);
        } else {
            dialog.setWindowModality(Qt::ApplicationModal);
        }
        dialog.exec();
    }

private:
    static Script& TheScript() {
        static Script script;
        return script;
    }
};
