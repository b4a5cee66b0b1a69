/*
 * Supplies the default behaviour of the download host and the switch to an installed one, plus the
 * download preference readers. Current answers the host set by Replace, or else a function-local
 * default made on first use. Replace neither owns nor deletes the hosts it swaps. Preferences go
 * through the current settings store on every call.
 */
#include "downloads/VmDownloadHost.h"

#include "core/VmSettingsAccess.h"
#include "downloads/DLAuthorizationWindow.h"
#include "platform/VmUrlOpener.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Not owned; it changes only through Replace.
VmDownloadHost* theHost = nullptr;

VmDownloadHost& StandAlone() {
    static VmDownloadHost host;
    return host;
}

} // namespace

VmDownloadHost::~VmDownloadHost() = default;

void VmDownloadHost::Speak(const QString& sentence) {
    // Speech happens only when espeak-ng is found on the search path; otherwise the call does
    // nothing. The detached start returns without waiting for the speech.
    const QString speaker = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
    if (!speaker.isEmpty()) {
        QProcess::startDetached(speaker, {sentence});
    }
}

void VmDownloadHost::RevealFolder(const QFileInfo& folder) {
    // Through the program's one opener, which tells the user when no file manager took the folder.
    VmUrlOpener::Current().Open(QUrl::fromLocalFile(folder.absoluteFilePath()));
}

void VmDownloadHost::AskForAuthorization(QObject* caller) {
    DLAuthorizationWindow dialog(caller);
    dialog.exec();
}

qint64 VmDownloadHost::Ticks() {
    // The clock starts on the first call, so ticks count from then: 1500 ms elapsed gives 1500 *
    // 60 / 1000 = 90 ticks.
    static QElapsedTimer clock;
    if (!clock.isValid()) {
        clock.start();
    }
    return clock.elapsed() * 60 / 1000;
}

VmDownloadHost& VmDownloadHost::Current() {
    return theHost ? *theHost : StandAlone();
}

VmDownloadHost* VmDownloadHost::Replace(VmDownloadHost* replacement) {
    VmDownloadHost* previous = theHost;
    theHost = replacement;
    return previous;
}

namespace VmDownloadPrefs {

QString Text(const QString& key) {
    VmSettingsAccess& store = VmSettingsAccess::Current();
    if (!store.HasStore()) {
        return {};
    }
    const QString text = store.GetText(key);
    // The store's not-found marker text reads as an empty preference, the same as having no store.
    return text == QStringLiteral("- not found - ") ? QString() : text;
}

bool Boolean(const QString& key) {
    const QString text = Text(key).trimmed();
    // After trimming, only "true" in any case or "1" count as true; "yes", "0" or an empty value
    // are false.
    return text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 || text == QStringLiteral("1");
}

void SetText(const QString& key, const QString& value) {
    VmSettingsAccess::Current().SetText(key, value);
}

} // namespace VmDownloadPrefs
