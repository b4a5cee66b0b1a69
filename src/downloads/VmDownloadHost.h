#pragma once

#include <QDate>
#include <QFileInfo>
#include <QString>

class QObject;
class VmDownloadManager;

// What downloads and the page analyser need of the layers above them (the application object, the
// preferences dialog, the image preview, speech, the file manager) and of the clock. The program installs
// one that reaches the application at start; tests install their own. Until then each call does the least.
class VmDownloadHost {
public:
    virtual ~VmDownloadHost();

    virtual VmDownloadManager* GetDownloadManager() { return nullptr; }
    // Whether a window of the kind exists (a number of VmWindowKinds).
    virtual bool IsWindowVisible(int kind) {
        Q_UNUSED(kind);
        return false;
    }
    // The preferences dialog, modally; returns when it has closed.
    virtual void ShowPreferencesModal() {}
    // Marks the collection of the local collection window as changed, when one is open.
    virtual void MarkLocalCollectionChanged() {}
    // Hands a finished file to the open image preview.
    virtual void PreviewFile(const QFileInfo& file) { Q_UNUSED(file); }
    // Speaks one sentence without interrupting speech in progress.
    virtual void Speak(const QString& sentence);
    // Opens a folder in the desktop's file manager.
    virtual void RevealFolder(const QFileInfo& folder);
    // The server-authorization dialog, modally, for a caller (see VmAuthorizationCaller).
    virtual void AskForAuthorization(QObject* caller);
    // The system tick count: sixtieths of a second since the start.
    virtual qint64 Ticks();
    // Today's local date; an invalid date when none can be had.
    virtual QDate Today() { return QDate::currentDate(); }

    static VmDownloadHost& Current();
    // nullptr goes back to the stand-alone host; answers the one it displaced.
    static VmDownloadHost* Replace(VmDownloadHost* replacement);
};

// The preference store as downloads read it: every time, never cached.
namespace VmDownloadPrefs {
QString Text(const QString& key);
bool Boolean(const QString& key);
void SetText(const QString& key, const QString& value);
} // namespace VmDownloadPrefs
