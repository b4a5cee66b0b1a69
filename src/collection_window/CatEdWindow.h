#pragma once

#include <QColor>
#include <QDialog>

#include <memory>

namespace Ui {
class CatEdWindow;
}

// The modal Smart Group editor. A group's stored name "folder/name" is shown apart: the name in a text field,
// the folder in a combo box offering the local collection's folders. The editor only holds the texts; the
// group's StartEdit reads them back after Save. Each edit uses a fresh editor, deleted by its caller.
class CatEdWindow : public QDialog {
    Q_OBJECT
public:
    // The live editor, created (with its folder list filled) when none exists.
    static CatEdWindow* Instance();
    ~CatEdWindow() override;

    void FillCatergoryMajorCombo();
    void SetCombinedName(const QString& name);
    void SetURLFilter(const QString& filter);
    void SetKeywordFilder(const QString& filter);
    void SetColor(const QColor& colour);
    void ShowModal();

    QString GetMinorNameString() const;
    // Empty for "- no folder -".
    QString GetFolderNameString() const;
    QString GetURLFilterString() const;
    QString GetKeywordString() const;
    QColor GetTextColor() const;
    // 0 until a button is pressed, 1 after Save, 2 after Cancel.
    int GetCloseAction() const { return myCloseAction; }

    void PushButton1_Action();
    void PushButton2_Action();
    void TextColorPickerCanvas_MouseDown();

private:
    CatEdWindow();

    std::unique_ptr<Ui::CatEdWindow> myUi;
    int myCloseAction = 0;
};
