#pragma once

#include "model/VmURL.h"

#include <QString>

class QWidget;
class VmUrlManager;

// What quick capture (the hot-key window and the Services entry) needs of the rest of the program: the local
// collection, the downloader and the drop box's way with dropped text. The application object installs the
// program's host; tests install their own. Until then there is no collection and nothing is taken.
class VmQuickCaptureHost {
public:
    virtual ~VmQuickCaptureHost();

    // The collection of the local collection window; nullptr when none is open.
    virtual VmUrlManager* GetLocalURLManager() { return nullptr; }
    // Refreshes the URL list of the local collection window.
    virtual void UpdateLocalURLView() {}
    // Queues the link with the downloader window, creating and showing it when needed; answers that window.
    virtual QWidget* AppendToDownloader(const VmURLPtr&) { return nullptr; }
    // Whether a collection window is open, which is what a text drop needs.
    virtual bool IsCollectionWindowOpen() { return false; }
    // Takes the text as the drop box takes dropped text: one link of the default collection window.
    virtual void TakeDroppedText(const QString&) {}
    // Whether this program is the active application.
    virtual bool IsFrontmost() { return false; }

    static VmQuickCaptureHost& Current();
    // nullptr goes back to no host; answers the one it displaced.
    static VmQuickCaptureHost* Replace(VmQuickCaptureHost* replacement);
};
