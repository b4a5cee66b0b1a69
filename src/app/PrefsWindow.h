#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class PrefsWindow;
}

// The preferences dialog: shows the stored preferences when it opens, writes them all back on Save, and
// forgets every change on Cancel. A new dialog is built at every opening, so unsaved edits never return.
class PrefsWindow : public QDialog {
    Q_OBJECT
public:
    explicit PrefsWindow(QWidget* parent = nullptr);
    ~PrefsWindow() override;

    void LoadValuesFromDisc();
    void WriteValuesToDisc();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Event_Open();
    void BevelButton1_Action();
    void PickColor(class VmColorSwatch* swatch, const QString& prompt);
    void PushButton1_Action();
    void PushButton2_Action();

    // The disk address field edits the address of the disk kind chosen in the popup; both kinds' edits are
    // kept until Save.
    void ShowDiskAddress(int kind);
    // The first address that is no http or https address, by kind; -1 when both are.
    int InvalidDiskAddress();

    std::unique_ptr<Ui::PrefsWindow> myUi;
    bool myOpened = false;
    QString myDiskAddresses[2];
    int myShownDiskKind = -1;
};
