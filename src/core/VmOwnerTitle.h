#pragma once

#include <QEvent>
#include <QPointer>
#include <QWidget>

// Drawers and sheets hang on a window of their own. Where the window manager gives them a title bar and a
// place in its window list, they carry their owner's title, kept up to date, so they say what they belong
// to instead of showing a blank or "Untitled".
class VmOwnerTitle final : public QObject {
public:
    // `fallback` names the window while it has no owner or its owner has no title.
    static void Follow(QWidget* window, const QString& fallback) {
        auto* follower = new VmOwnerTitle(window, fallback);
        window->installEventFilter(follower);
        follower->Attach();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == myWindow && event->type() == QEvent::ParentChange)
            Attach();
        else if (watched == myOwner && event->type() == QEvent::WindowTitleChange)
            Apply();
        return false;
    }

private:
    VmOwnerTitle(QWidget* window, const QString& fallback)
        : QObject(window)
        , myWindow(window)
        , myFallback(fallback) {}

    void Attach() {
        QWidget* owner = myWindow->parentWidget() ? myWindow->parentWidget()->window() : nullptr;
        if (owner != myOwner) {
            if (myOwner)
                myOwner->removeEventFilter(this);
            myOwner = owner;
            if (owner)
                owner->installEventFilter(this);
        }
        Apply();
    }

    void Apply() {
        const QString title = myOwner ? myOwner->windowTitle() : QString();
        myWindow->setWindowTitle(title.isEmpty() ? myFallback : title);
    }

    QWidget* myWindow;
    QPointer<QWidget> myOwner;
    QString myFallback;
};
