#pragma once

#include <QPointer>

// The one live window of a kind: created with `create` when none exists, forgotten when it is deleted (the
// windows delete themselves on close), so the next request makes a fresh one.
template <typename Window, typename Create> Window* VmSharedWindow(Create create) {
    static QPointer<Window> instance;
    if (!instance)
        instance = create();
    return instance;
}
