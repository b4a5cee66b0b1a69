#pragma once

#include <QDialog>

#include <memory>

class QToolButton;

namespace Ui {
class SearchTypeChooser;
}

// The sheet in which the user picks what a collection window's search field filters on. Three buttons, one
// shown pressed; a click on any of them is the choice (its index: 0 URL, 1 Title, 2 Tag) and dismisses the
// sheet. The caller labels the buttons, shows the sheet, reads the choice and applies it.
class SearchTypeChooser : public QDialog {
    Q_OBJECT
public:
    // The live chooser, created (with no choice yet) when none exists.
    static SearchTypeChooser* Instance();
    ~SearchTypeChooser() override;

    void SetRadioTextField(int index, const QString& caption);
    // Shows the button of that index pressed and the others released; any other index releases all three.
    void SetDeafultRadio(int index);
    // The clicked button's index; -1 before a click.
    int GetSelectedID() const { return mySelection; }
    // Shows the chooser as a sheet of `window`; returns once a button was clicked.
    void ShowModalWithin(QWidget* window);

    QToolButton* Button(int index) const;
    void SearchTypeBevel_Action(int index);

private:
    SearchTypeChooser();

    std::unique_ptr<Ui::SearchTypeChooser> myUi;
    int mySelection = -1;
};
