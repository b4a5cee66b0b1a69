#include "platform/VmUrlOpener.h"

#include "platform/VmDialogService.h"
#include "platform/VmServiceSlot.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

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
        return QFileInfo(url.toLocalFile()).isDir() ? QStringLiteral("folders") : QStringLiteral("files");
    if (scheme.isEmpty())
        return QStringLiteral("this URL");
    return u'"' + scheme + QStringLiteral(":\" links");
}

void ReportNotOpened(const QUrl& url, const QString& why) {
    VmDialogRequest request;
    request.icon = VmDialogIcon::Caution;
    request.message = QStringLiteral("Sorry, Vorl could not open the URL.");
    request.explanation = why + QStringLiteral("\r\rURL: ") + url.toString();
    request.actionCaption = QStringLiteral("OK");
    VmDialogService::Current().ShowModal(request);
}

// The desktop hands a URL on through xdg-open or a web browser it finds; with none of them installed
// nothing opens, and the user is told so rather than left waiting.
class VmDesktopUrlOpener final : public VmUrlOpener {
public:
    bool Open(const QUrl& url) override {
        // The desktop's opener starts on a file that is gone as readily as on one that is there, and fails
        // where nobody sees it.
        if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) {
            ReportNotOpened(url, QStringLiteral("The file \"") +
                                     QFileInfo(QDir::cleanPath(url.toLocalFile())).fileName() +
                                     QStringLiteral("\" is gone: it was moved or deleted."));
            return false;
        }
        if (QDesktopServices::openUrl(url))
            return true;
        ReportNotOpened(url, QStringLiteral("No program on this computer opens ") + KindOf(url) +
                                 QStringLiteral(": neither a desktop opener (xdg-open, from xdg-utils) nor a "
                                                "web browser was found. Install one and try again."));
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
