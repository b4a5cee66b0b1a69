#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class AboutWindow;
}

// The about box: logo, product name, version line and two link texts (the maker's notice and the icon
// credit) that turn bold under the pointer and open their web pages when clicked. One at a time.
class AboutWindow : public QWidget {
    Q_OBJECT
public:
    static AboutWindow* Instance();
    AboutWindow();
    ~AboutWindow() override;

    // "Version " major "." minor " [EN]".
    static QString VersionLine(int major, int minor);
    static QString DesignerPage() { return QStringLiteral("http://www.marquardt-icons.example/"); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::AboutWindow> myUi;
};
