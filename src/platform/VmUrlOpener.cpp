#include "platform/VmUrlOpener.h"

#include "platform/VmDialogService.h"
#include "platform/VmServiceSlot.h"

#include <QDesktopServices>

namespace {

// What a URL is, as the user would name the things a program opens.
QString KindOf(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https")
        return QStringLiteral("web pages");
    if (scheme == u"ftp")
        return QStringLiteral("FTP addresses");
    if (scheme == u"mailto")
        return QStringLiteral("e-mail addresses");
    if (scheme == u"file")
        return QStringLiteral("files");
    if (scheme.isEmpty())
        return QStringLiteral("this URL");
    return u'"' + scheme + QStringLiteral(":\" links");
}

// The desktop hands a URL on through xdg-open or a web browser it finds; with none of them installed
// nothing opens, and the user is told so rather than left waiting.
class VmDesktopUrlOpener final : public VmUrlOpener {
public:
    bool Open(const QUrl& url) override {
        if (QDesktopServices::openUrl(url))
            return true;
        VmDialogRequest request;
        request.icon = VmDialogIcon::Caution;
        request.message = QStringLiteral("Sorry, Vorl could not open the URL.");
        request.explanation =
            QStringLiteral("No program on this computer opens ") + KindOf(url) +
            QStringLiteral(": neither a desktop opener (xdg-open, from xdg-utils) nor a web "
                           "browser was found. Install one and try again.\r\rURL: ") +
            url.toString();
        request.actionCaption = QStringLiteral("OK");
        VmDialogService::Current().ShowModal(request);
        return false;
    }
};

VmServiceSlot<VmUrlOpener>& urlOpenerSlot() {
    static VmDesktopUrlOpener desktop;
    static VmServiceSlot<VmUrlOpener> slot(desktop);
    return slot;
}

} // namespace

VmUrlOpener::~VmUrlOpener() = default;

VmUrlOpener& VmUrlOpener::Current() {
    return urlOpenerSlot().Current();
}

VmUrlOpener* VmUrlOpener::Replace(VmUrlOpener* replacement) {
    return urlOpenerSlot().Replace(replacement);
}
