#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class Assist5Window;
}

// Holds the title and text of the assistant's page 5; never shown: the assistant copies its texts.
class Assist5Window : public QWidget {
    Q_OBJECT
public:
    // The one holder, created (hidden) on first use and kept for the rest of the run.
    static Assist5Window* Instance();
    Assist5Window();
    ~Assist5Window() override;

    QString Title() const;
    QString Body() const;

private:
    std::unique_ptr<Ui::Assist5Window> myUi;
};
