#pragma once

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>

// A thin grip between two groups of controls: dragging it moves the border between them, the controls on
// one side growing by what the other side loses, as long as every control stays larger than its side's
// minimum. Side by side unless drawVertical is set. It refers to the controls of its window; it owns none.
class VmShiftControl : public QWidget {
    Q_OBJECT
public:
    explicit VmShiftControl(QWidget* parent = nullptr);

    bool drawVertical = false;

    void AssignControls(const QList<QWidget*>& left, int leftMin, const QList<QWidget*>& right, int rightMin);
    void AssignControls(QWidget* left, int leftMin, QWidget* right, int rightMin);
    void AddLeftControl(QWidget* control);
    void AddRightControl(QWidget* control);
    void AddTopControl(QWidget* control) { AddLeftControl(control); }
    void AddBottomControl(QWidget* control) { AddRightControl(control); }

    // Whether moving the border by `distance` leaves every control above its side's minimum.
    bool BothWidthValid(int distance) const;
    // One drag step with the pointer at `position` in the control's own coordinates.
    void DragTo(QPoint position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void pDrawCircle(QPainter& painter);
    void SetCursorFrom(const std::optional<QCursor>& cursor);

    QPixmap mySmallCircle;
    QList<QPointer<QWidget>> myLeftControls;
    QList<QPointer<QWidget>> myRightControls;
    int myLeftMinControlWidth = 60;
    int myRightMinControlWidth = 60;
};
