#pragma once

#include <QWidget>

#include <memory>

class VmAnchors;
class VmURL;

namespace Ui {
class WorkplaceDrawerWindow;
}

// The details drawer: a tool window kept at its collection window's edge that shows the selected URL's
// properties as read-only text. It shows nothing of its own; its window fills it when the selection changes.
// Edit sends "URL Properties..." to the drawer's own collection window.
class WorkplaceDrawerWindow : public QWidget {
    Q_OBJECT
public:
    explicit WorkplaceDrawerWindow(QWidget* owner);
    ~WorkplaceDrawerWindow() override;

    // The URL's properties, or "-" everywhere and Edit disabled for none.
    void ShowURL(const VmURL* url);
    void EditButton_Action();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<Ui::WorkplaceDrawerWindow> myUi;
    std::unique_ptr<VmAnchors> myAnchors;
};
