/*
 * Keeps the current workplace services in a process-wide slot that starts with a built-in
 * instance, reached through Current and Replace. Two adapters put the URL and Smart Group editor
 * windows behind the model's editor interfaces. VmInstallWorkplaceEditors registers factories that
 * make a fresh adapter for each edit. Each adapter takes its window from Instance() when it is
 * built, watches it through a QPointer, and deletes it on Close or on destruction.
 */
#include "collection_window/VmWorkplaceServices.h"

#include "collection_window/CatEdWindow.h"
#include "collection_window/URLEdWindow.h"
#include "collection_window/VmWorkplaceHost.h"
#include "collection_window/WorkplaceWindow.h"
#include "model/VmEditors.h"
#include "platform/VmServiceSlot.h"

#include <QPointer>

namespace {
VmWorkplaceServices theStandAloneWorkplaceServices;
VmServiceSlot<VmWorkplaceServices> theWorkplaceServicesSlot(theStandAloneWorkplaceServices);

// The records drive their editors through the model's interfaces; each edit gets a fresh window and the
// adapter takes it away when the edit ends, also when the record forgot to close it.
class URLEditorAdapter final : public VmURLEditor {
public:
    // Closing in the destructor removes the window even when the record never called Close. A
    // second Close is harmless: the QPointer has cleared by then, so the delete gets nullptr.
    ~URLEditorAdapter() override { Close(); }
    void StartEdit(VmURL& url) override { myWindow->StartEdit(url); }
    void ShowModal() override {
        if (myWindow)
            myWindow->ShowModal();
    }
    // Answers -1 once the window is gone; the Smart Group adapter answers 0 in that case.
    int GetCloseAction() override { return myWindow ? myWindow->GetCloseAction() : -1; }
    void Close() override { delete myWindow.data(); }

private:
    // The member initialiser runs for each adapter, so every edit takes the window Instance()
    // hands out at that moment.
    QPointer<URLEdWindow> myWindow = URLEdWindow::Instance();
};

class CategoryEditorAdapter final : public VmCategoryEditor {
public:
    ~CategoryEditorAdapter() override { Close(); }
    void SetCombinedName(const QString& name) override { myWindow->SetCombinedName(name); }
    void SetURLFilter(const QString& filter) override { myWindow->SetURLFilter(filter); }
    void SetKeywordFilder(const QString& filter) override { myWindow->SetKeywordFilder(filter); }
    void SetColor(const QColor& colour) override { myWindow->SetColor(colour); }
    void ShowModal() override {
        if (myWindow)
            myWindow->ShowModal();
    }
    int GetCloseAction() override { return myWindow ? myWindow->GetCloseAction() : 0; }
    QString GetFolderNameString() override { return myWindow->GetFolderNameString(); }
    QString GetMinorNameString() override { return myWindow->GetMinorNameString(); }
    QString GetURLFilterString() override { return myWindow->GetURLFilterString(); }
    QString GetKeywordString() override { return myWindow->GetKeywordString(); }
    QColor GetTextColor() override { return myWindow->GetTextColor(); }
    void Close() override { delete myWindow.data(); }

private:
    QPointer<CatEdWindow> myWindow = CatEdWindow::Instance();
};
} // namespace

VmWorkplaceServices::~VmWorkplaceServices() = default;

// The built-in form asks the current host, so a host installed later also changes what this
// answers.
WorkplaceWindow* VmWorkplaceServices::LocalWorkplace() {
    return VmWorkplaceHost::Current().LocalWorkplace();
}

VmWorkplaceServices& VmWorkplaceServices::Current() {
    return theWorkplaceServicesSlot.Current();
}

VmWorkplaceServices* VmWorkplaceServices::Replace(VmWorkplaceServices* replacement) {
    return theWorkplaceServicesSlot.Replace(replacement);
}

void VmInstallWorkplaceEditors() {
    // Both lambdas capture nothing; each call builds a new adapter and so a new editor window.
    VmEditors::SetURLEditorFactory([] { return std::make_unique<URLEditorAdapter>(); });
    VmEditors::SetCategoryEditorFactory([] { return std::make_unique<CategoryEditorAdapter>(); });
}
