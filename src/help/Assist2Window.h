#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class Assist2Window;
}

// Holds the title and text of the assistant's page 2; never shown: the assistant copies its texts.
class Assist2Window : public QWidget {
    Q_OBJECT
public:
    // The one holder, created (hidden) on first use and kept for the rest of the run.
    static Assist2Window* Instance();
    Assist2Window();
    ~Assist2Window() override;

    QString Title() const;
    QString Body() const;

private:
    std::unique_ptr<Ui::Assist2Window> myUi;
};
