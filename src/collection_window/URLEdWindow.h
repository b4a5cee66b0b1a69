#pragma once

#include <QDialog>

#include <memory>

class VmAnchors;
class VmURL;

namespace Ui {
class URLEdWindow;
}

// The modal URL editor. It works on a copy of one record and writes every field back into the record, as
// typed and unchecked, only when the user saves; whether the record then joins a collection is its caller's
// affair. Each edit uses a fresh editor, which its caller deletes when done.
class URLEdWindow : public QDialog {
    Q_OBJECT
public:
    // The live editor, created when none exists.
    static URLEdWindow* Instance();
    ~URLEdWindow() override;

    // Remembers the record and fills the fields from a copy of it.
    void StartEdit(VmURL& url);
    // Shows the editor application-modally; returns once Save or Cancel hid it.
    void ShowModal();
    // Writes every field into the record, then hides the editor.
    void SaveValues();
    // Hides the editor; the record stays as it was.
    void CancelEdit();
    // 1 after Save, -1 while open and after Cancel.
    int GetCloseAction() const { return myCloseAction; }
    // Asks for the swatch's colour; the record gets it only through Save.
    void TextColorPickerCanvas_MouseDown();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    URLEdWindow();

    std::unique_ptr<Ui::URLEdWindow> myUi;
    std::unique_ptr<VmAnchors> myAnchors;
    std::shared_ptr<VmURL> myURL;
    VmURL* myOriginalURL = nullptr;
    int myCloseAction = -1;
};
