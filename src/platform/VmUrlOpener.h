#pragma once

#include <QUrl>

// Hands a URL to the system's handler for its scheme (browser, mail, chat); the program's own opener tells
// the user when no handler took it. Tests install a recorder.
class VmUrlOpener {
public:
    virtual ~VmUrlOpener();

    // Answers whether a handler took the URL.
    virtual bool Open(const QUrl& url) = 0;

    static VmUrlOpener& Current();
    // nullptr restores the program's own opener; answers the replacement it displaced.
    static VmUrlOpener* Replace(VmUrlOpener* replacement);
};
