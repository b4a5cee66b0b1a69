#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class Assist4Window;
}

// Holds the title and text of the assistant's page 4; never shown: the assistant copies its texts.
class Assist4Window : public QWidget {
    Q_OBJECT
public:
    // The one holder, created (hidden) on first use and kept for the rest of the run.
    static Assist4Window* Instance();
    Assist4Window();
    ~Assist4Window() override;

    QString Title() const;
    QString Body() const;

private:
    std::unique_ptr<Ui::Assist4Window> myUi;
};
