#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class Assist3Window;
}

// Holds the title and text of the assistant's page 3; never shown: the assistant copies its texts.
class Assist3Window : public QWidget {
    Q_OBJECT
public:
    // The one holder, created (hidden) on first use and kept for the rest of the run.
    static Assist3Window* Instance();
    Assist3Window();
    ~Assist3Window() override;

    QString Title() const;
    QString Body() const;

private:
    std::unique_ptr<Ui::Assist3Window> myUi;
};
