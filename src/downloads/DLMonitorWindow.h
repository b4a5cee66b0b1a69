#pragma once

#include <QPixmap>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace Ui {
class DLMonitorWindow;
}

// The monitor's indicator strip: shows the last picture drawn into it.
class VmBandwidthStrip : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    void SetPicture(const QPixmap& picture);
    const QPixmap& Picture() const { return myPicture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap myPicture;
};

// The bandwidth monitor: a line whose place in a strip stands for the running downloads' summed bandwidth
// against a fixed maximum, and the numbers of running, waiting and finished downloads. The download queue
// feeds it at each pass while it exists; its own timer only redraws.
class DLMonitorWindow : public QWidget {
    Q_OBJECT
public:
    static DLMonitorWindow* Instance();
    static DLMonitorWindow* Existing();

    DLMonitorWindow();
    ~DLMonitorWindow() override;

    void SetNewBandwithUsage(qint32 usage);
    void SetDownloadCounts(qint32 active, qint32 waiting, qint32 finished);
    void UpdateView();
    // Where the line stands in a strip of the width for a usage against a maximum.
    static int IndicatorX(qint32 usage, qint32 maximum, int width);

protected:
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::unique_ptr<Ui::DLMonitorWindow> myUi;
    qint32 myMaxBandwidth = 768;
    qint32 myCurrentBWUsage = 0;
    QPoint myDown;
    QTimer myMainTimer;
    bool myPositionRestored = false;
};
