#pragma once

#include <QWidget>

class QLabel;
class QMimeData;

// The drop box: a small window above all others that takes URLs dropped from any program. Dropped text
// becomes one link of the default collection window's collection, dropped files become file links of the
// local collection. It shows the application logo, moves when its body is dragged, and ignores keys.
class DropWindow : public QWidget {
    Q_OBJECT
public:
    // The one drop box, created when none exists (also after the user closed the last one).
    static DropWindow* Instance();
    // The drop box if one exists; never creates it.
    static DropWindow* Existing();
    ~DropWindow() override;

    // Takes one drop: the whole text as one address, or every dropped file as a file link.
    void HandleDroppedItem(const QMimeData* data);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool event(QEvent* event) override;

private:
    DropWindow();
    void ImageWell1_Open();
    void Event_Open();
    void SetUpDrop();

    QLabel* myImageWell = nullptr;
    int myDownX = 0;
    int myDownY = 0;
    bool myOpened = false;
};
