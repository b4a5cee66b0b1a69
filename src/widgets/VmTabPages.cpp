/*
 * Defers the offset correction of tab pages to the window's first show: a placer object, a child
 * of the panel, filters the window's events, and on the first Show it moves every page's direct
 * children by the page's offset, then removes its filter and deletes itself later.
 */
#include "widgets/VmTabPages.h"

#include <QEvent>
#include <QPointer>
#include <QTabWidget>

namespace {

// Waits for the window's first show, which comes after its children's: the panel has laid out its pages.
class VmTabPagePlacer final : public QObject {
public:
    explicit VmTabPagePlacer(QTabWidget* tabs)
        : QObject(tabs)
        , myTabs(tabs) {
        tabs->window()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && myTabs) {
            watched->removeEventFilter(this);
            Place();
            deleteLater();
        }
        // Never consumes the event, so the window still handles its own Show.
        return false;
    }

private:
    void Place() {
        for (int index = 0; index < myTabs->count(); ++index) {
            QWidget* page = myTabs->widget(index);
            // For example, a page at (2, 24) in the panel moves a control placed at (10, 40) to
            // (8, 16).
            const QPoint offset = page->mapTo(myTabs.data(), QPoint(0, 0));
            for (QWidget* control : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                control->move(control->pos() - offset);
            }
        }
    }

    QPointer<QTabWidget> myTabs;
};

} // namespace

void VmPlaceTabPageControls(QTabWidget* tabs) {
    new VmTabPagePlacer(tabs);
}
