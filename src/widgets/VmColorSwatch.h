#pragma once

#include <QColor>
#include <QFrame>

// A small filled rectangle that shows a colour; a click asks its owner to pick a new one.
class VmColorSwatch : public QFrame {
    Q_OBJECT
public:
    explicit VmColorSwatch(QWidget* parent = nullptr);

    QColor FillColor() const { return myColor; }
    void SetFillColor(const QColor& color);

Q_SIGNALS:
    void Clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QColor myColor = Qt::white;
};
