#pragma once

class QTabWidget;

// The window layouts give every control's place in the window, but a tab panel's pages begin wherever the
// style puts them, below a tab bar whose height follows the font. The forms therefore place each page's
// controls as if the page began at the panel's top-left corner, and when the window is first shown (the
// panel lays its pages out only then) they move by the page's real offset, so they stand where the layout
// says. Call it once, when the window is built.
void VmPlaceTabPageControls(QTabWidget* tabs);
