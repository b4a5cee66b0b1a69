#pragma once

#include <QBasicTimer>
#include <QProgressBar>

// A progress bar that, while it is busy (its range 0 to 0), shows a chunk sliding to and fro inside the
// bar, whatever the style does with an indeterminate bar (Fusion draws a still, filled square at small
// sizes, which reads as a program that hangs). With a range of its own it is an ordinary progress bar.
class VmBusyBar : public QProgressBar {
    Q_OBJECT
public:
    explicit VmBusyBar(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    bool IsBusy() const { return minimum() == 0 && maximum() == 0; }

    QBasicTimer myTimer;
    int myStep = 0;
};
