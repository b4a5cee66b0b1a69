#pragma once

#include "widgets/VmFileDialogs.h"

#include <QList>
#include <QStringList>

#include <optional>

// While alive, answers the file, folder and colour pickers from a script (nothing scripted means Cancel)
// and records what each picker was asked with.
class VmScriptedPickers final : public VmFileDialogs {
public:
    // One recorded picker call; fields its kind does not take stay empty, e.g. a save request
    // fills only proposedName and filter.
    struct Request {
        QString kind; // "open", "save", "folder", "color"
        QString proposedName;
        QString filter;
        QString prompt;
        QString folder;
    };

    VmScriptedPickers();
    ~VmScriptedPickers() override;
    VmScriptedPickers(const VmScriptedPickers&) = delete;
    VmScriptedPickers& operator=(const VmScriptedPickers&) = delete;

    void ScriptFile(const std::optional<QString>& answer) { myFiles.append(answer); }
    void ScriptColor(const std::optional<QColor>& answer) { myColors.append(answer); }
    const QList<Request>& Requests() const { return myRequests; }

    std::optional<QString> OpenFile(QWidget* parent, const QString& filter, const QString& folder) override;
    std::optional<QString> SaveFile(QWidget* parent, const QString& proposedName,
                                    const QString& filter) override;
    std::optional<QString> Folder(QWidget* parent, const QString& prompt) override;
    std::optional<QColor> Color(QWidget* parent, const QColor& initial, const QString& prompt) override;

private:
    std::optional<QString> NextFile();

    // The implementation installed before construction, restored by the destructor, so nested
    // instances must be destroyed in reverse order of creation.
    VmFileDialogs* myPrevious;
    QList<std::optional<QString>> myFiles;
    QList<std::optional<QColor>> myColors;
    QList<Request> myRequests;
};
