/*
 * Offers the program's file, folder and colour pickers through one replaceable object. Current
 * returns the installed replacement when one is set, otherwise the built-in Qt dialogs. Replace
 * installs a new replacement and hands back the previous one, so a caller can restore it later;
 * passing null goes back to the Qt dialogs.
 */
#include "app/VmFileDialogs.h"

#include <QColorDialog>
#include <QFileDialog>

namespace {

class QtPickers final : public VmFileDialogs {
public:
    std::optional<QString> OpenFile(QWidget* parent, const QString& filter) override {
        const QString file = QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
        // The Qt dialog returns an empty name when the user cancels, and that is reported as no
        // value.
        return file.isEmpty() ? std::nullopt : std::optional(file);
    }
    std::optional<QString> SaveFile(QWidget* parent, const QString& proposedName,
                                    const QString& filter) override {
        const QString file = QFileDialog::getSaveFileName(parent, QString(), proposedName, filter);
        return file.isEmpty() ? std::nullopt : std::optional(file);
    }
    std::optional<QString> Folder(QWidget* parent, const QString& prompt) override {
        const QString folder = QFileDialog::getExistingDirectory(parent, prompt);
        return folder.isEmpty() ? std::nullopt : std::optional(folder);
    }
    std::optional<QColor> Color(QWidget* parent, const QColor& initial, const QString& prompt) override {
        // QColorDialog returns an invalid colour on cancel, so here validity, not emptiness, marks
        // a choice.
        const QColor color = QColorDialog::getColor(initial, parent, prompt);
        return color.isValid() ? std::optional(color) : std::nullopt;
    }
};

QtPickers thePickers;
VmFileDialogs* theReplacement = nullptr;

} // namespace

VmFileDialogs::~VmFileDialogs() = default;

VmFileDialogs& VmFileDialogs::Current() {
    return theReplacement ? *theReplacement : thePickers;
}

VmFileDialogs* VmFileDialogs::Replace(VmFileDialogs* replacement) {
    VmFileDialogs* previous = theReplacement;
    theReplacement = replacement;
    return previous;
}
