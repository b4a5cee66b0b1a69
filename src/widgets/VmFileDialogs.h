#pragma once

#include <QColor>
#include <QString>

#include <optional>

class QWidget;

// The file, folder and colour pickers the program asks the user with. The program shows Qt's dialogs, which
// start in the user's documents folder (the home folder without one) unless told otherwise; tests install a
// scripted stand-in (tests/support/VmScriptedPickers.h) so no test waits on a real dialog.
class VmFileDialogs {
public:
    virtual ~VmFileDialogs();

    // The chosen existing file, or nothing on Cancel. An empty filter offers every file; the dialog starts
    // in the folder given (the documents folder when it is empty).
    virtual std::optional<QString> OpenFile(QWidget* parent, const QString& filter,
                                            const QString& folder) = 0;
    // The chosen file to write, or nothing on Cancel; proposedName fills the name field, and with a folder
    // in it the dialog starts there.
    virtual std::optional<QString> SaveFile(QWidget* parent, const QString& proposedName,
                                            const QString& filter) = 0;
    // The chosen folder, or nothing on Cancel; a non-empty acceptCaption replaces the accept button's
    // caption.
    virtual std::optional<QString> Folder(QWidget* parent, const QString& acceptCaption) = 0;
    // The confirmed colour, or nothing on Cancel.
    virtual std::optional<QColor> Color(QWidget* parent, const QColor& initial, const QString& prompt) = 0;

    static VmFileDialogs& Current();
    // nullptr restores the program's own pickers; answers the replacement it displaced.
    static VmFileDialogs* Replace(VmFileDialogs* replacement);
};
