#pragma once

#include "app/VmFileDialogs.h"

#include <QList>

// Answers the file, folder and colour pickers from scripts while alive, so no test waits on a real dialog.
// An answer of nothing is Cancel; with a script used up the picker is cancelled. Prompts are recorded.
class VmScriptedPickers final : public VmFileDialogs {
public:
    VmScriptedPickers()
        : myPrevious(VmFileDialogs::Replace(this)) {}
    ~VmScriptedPickers() override { VmFileDialogs::Replace(myPrevious); }
    VmScriptedPickers(const VmScriptedPickers&) = delete;
    VmScriptedPickers& operator=(const VmScriptedPickers&) = delete;

    std::optional<QString> OpenFile(QWidget*, const QString&) override { return Next(files); }
    std::optional<QString> SaveFile(QWidget*, const QString&, const QString&) override { return Next(files); }
    std::optional<QString> Folder(QWidget*, const QString& prompt) override {
        prompts.append(prompt);
        return Next(folders);
    }
    std::optional<QColor> Color(QWidget*, const QColor& initial, const QString& prompt) override {
        prompts.append(prompt);
        colourPresets.append(initial);
        return Next(colours);
    }

    QList<std::optional<QString>> files;
    QList<std::optional<QString>> folders;
    QList<std::optional<QColor>> colours;
    QStringList prompts;
    QList<QColor> colourPresets;

private:
    template <typename T> static std::optional<T> Next(QList<std::optional<T>>& script) {
        return script.isEmpty() ? std::nullopt : script.takeFirst();
    }

    VmFileDialogs* myPrevious;
};
