#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class PreviewHelpWindow;
}

// The image preview's help: a small floating window with a fixed text, centred on the screen.
class PreviewHelpWindow : public QWidget {
    Q_OBJECT
public:
    // The single help window, created on first use.
    static PreviewHelpWindow* Instance();

    PreviewHelpWindow();
    ~PreviewHelpWindow() override;

    // The help text as written, its paragraphs separated by two carriage returns.
    static QString HelpText();

private:
    std::unique_ptr<Ui::PreviewHelpWindow> myUi;
};
