#include "widgets/VmFileDialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>

namespace {

class QtPickers final : public VmFileDialogs {
public:
    std::optional<QString> OpenFile(QWidget* parent, const QString& filter, const QString& folder) override {
        const QString file = QFileDialog::getOpenFileName(parent, QString(), folder, filter);
        return file.isEmpty() ? std::nullopt : std::optional(file);
    }
    std::optional<QString> SaveFile(QWidget* parent, const QString& proposedName,
                                    const QString& filter) override {
        QFileDialog dialog(parent, QString(), QString(), filter);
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
        QFileDialog dialog(parent);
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
