#pragma once

#include <QColor>
#include <QString>

#include <functional>
#include <memory>

class VmURL;

// The modal URL editor as the records see it. The collection window layer provides the real one; the model
// holds no window code. The editor writes into the record itself when the user saves.
class VmURLEditor {
public:
    virtual ~VmURLEditor() = default;
    // Remembers the record and fills the fields from a copy of it.
    virtual void StartEdit(VmURL& url) = 0;
    // Returns when the editor hides itself after Save or Cancel.
    virtual void ShowModal() = 0;
    // 1 after Save, -1 otherwise.
    virtual int GetCloseAction() = 0;
    virtual void Close() = 0;
};

// The modal Smart Group editor as VmCategory::StartEdit drives it.
class VmCategoryEditor {
public:
    virtual ~VmCategoryEditor() = default;
    virtual void SetCombinedName(const QString& name) = 0;
    virtual void SetURLFilter(const QString& filter) = 0;
    virtual void SetKeywordFilder(const QString& filter) = 0;
    virtual void SetColor(const QColor& colour) = 0;
    virtual void ShowModal() = 0;
    // 1 after Save, 2 after Cancel.
    virtual int GetCloseAction() = 0;
    // Empty for "- no folder -".
    virtual QString GetFolderNameString() = 0;
    virtual QString GetMinorNameString() = 0;
    virtual QString GetURLFilterString() = 0;
    virtual QString GetKeywordString() = 0;
    virtual QColor GetTextColor() = 0;
    virtual void Close() = 0;
};

// Where the records find their editors: the window layer registers a factory for each at start.
namespace VmEditors {
using URLEditorFactory = std::function<std::unique_ptr<VmURLEditor>()>;
using CategoryEditorFactory = std::function<std::unique_ptr<VmCategoryEditor>()>;

// An empty factory unregisters.
void SetURLEditorFactory(URLEditorFactory factory);
void SetCategoryEditorFactory(CategoryEditorFactory factory);
// A new editor; null when none is registered.
std::unique_ptr<VmURLEditor> NewURLEditor();
std::unique_ptr<VmCategoryEditor> NewCategoryEditor();
} // namespace VmEditors
