#pragma once

#include <QFont>
#include <QLabel>
#include <QWidget>

// The window layouts were drawn for the system font at 12 points of a 72-dpi screen, that is 12 pixels:
// the windows use the system family at that pixel size so their texts fit the controls as drawn, and a
// caption that would still be cut off grows to the right, where the layouts leave room.
inline void VmUseLayoutFont(QWidget* window) {
    QFont font = window->font();
    font.setPixelSize(12);
    window->setFont(font);
    for (QLabel* label : window->findChildren<QLabel*>()) {
        const int needed = label->sizeHint().width();
        if (!label->wordWrap() && needed > label->width())
            label->resize(needed, label->height());
    }
}
