#pragma once

#include "model/VmURL.h"

#include <QString>

class QWidget;
class VmUrlManager;

// What quick capture (the hot-key window and the Services entry) needs of the rest of the program: the local
// collection, the downloader and the drop box's way with dropped text. The application object registers
// the program's host; tests register their own.
class VmQuickCaptureHost {
public:
    virtual ~VmQuickCaptureHost();

    // The collection of the local collection window; nullptr when none is open.
    virtual VmUrlManager* GetLocalURLManager() = 0;
    // Refreshes the URL list of the local collection window.
    virtual void UpdateLocalURLView() = 0;
    // Queues the link with the downloader window, creating and showing it when needed; answers that window.
    virtual QWidget* AppendToDownloader(const VmURLPtr& url) = 0;
    // Whether a collection window is open, which is what a text drop needs.
    virtual bool IsCollectionWindowOpen() = 0;
    // Takes the text as the drop box takes dropped text: one link of the default collection window.
    virtual void TakeDroppedText(const QString& text) = 0;
    // Whether this program is the active application.
    virtual bool IsFrontmost() = 0;

    // The registered host; nullptr before one was registered.
    static VmQuickCaptureHost* Registered();
    // nullptr withdraws the registration; answers the host it displaced.
    static VmQuickCaptureHost* Register(VmQuickCaptureHost* host);
};
