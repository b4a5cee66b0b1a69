#include "widgets/VmFileDialogs.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Where a picker starts when nothing points elsewhere: the user's documents folder (as the desktop names it),
// or the home folder where there is none; never the folder the program happened to be started from.
QString StartFolder(const QString& folder = QString()) {
    if (!folder.isEmpty())
        return folder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

class QtPickers final : public VmFileDialogs {
public:
    std::optional<QString> OpenFile(QWidget* parent, const QString& filter, const QString& folder) override {
        const QString file = QFileDialog::getOpenFileName(parent, QString(), StartFolder(folder), filter);
        return file.isEmpty() ? std::nullopt : std::optional(file);
    }
    std::optional<QString> SaveFile(QWidget* parent, const QString& proposedName,
                                    const QString& filter) override {
        // A proposed name with a folder in it moves the dialog there.
        QFileDialog dialog(parent, QString(), StartFolder(), filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.selectFile(proposedName);
        // A name typed without the proposed name's extension gets it here, so that the question whether to
        // replace an existing file is asked about the file that will be written.
        dialog.setDefaultSuffix(QFileInfo(proposedName).suffix());
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return dialog.selectedFiles().constFirst();
    }
    std::optional<QString> Folder(QWidget* parent, const QString& acceptCaption) override {
        QFileDialog dialog(parent, QString(), StartFolder());
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        if (!acceptCaption.isEmpty())
            dialog.setLabelText(QFileDialog::Accept, acceptCaption);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    }
    std::optional<QColor> Color(QWidget* parent, const QColor& initial, const QString& prompt) override {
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
