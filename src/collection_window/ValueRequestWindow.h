#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class ValueRequestWindow;
}

// The sheet that asks for the value of a generic URL's placeholder: the placeholder's label beside one text
// field, OK and Cancel. Cancel empties the field, so an empty value means "open nothing". Each prompt is a
// fresh window that its caller deletes after reading the value.
class ValueRequestWindow : public QDialog {
    Q_OBJECT
public:
    // The live prompt, created when none exists.
    static ValueRequestWindow* Instance();
    ~ValueRequestWindow() override;

    void SetValueName(const QString& label);
    QString GetValue() const;
    // Shows the prompt as a sheet of `window`; returns once OK or Cancel hid it.
    void ShowModalWithin(QWidget* window);

    void PushButton1_Action();
    void PushButton2_Action();

private:
    ValueRequestWindow();

    std::unique_ptr<Ui::ValueRequestWindow> myUi;
};
