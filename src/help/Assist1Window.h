#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class Assist1Window;
}

// Holds the title and text of the assistant's page 1; never shown: the assistant copies its texts.
class Assist1Window : public QWidget {
    Q_OBJECT
public:
    // The one holder, created (hidden) on first use and kept for the rest of the run.
    static Assist1Window* Instance();
    Assist1Window();
    ~Assist1Window() override;

    QString Title() const;
    QString Body() const;

private:
    std::unique_ptr<Ui::Assist1Window> myUi;
};
