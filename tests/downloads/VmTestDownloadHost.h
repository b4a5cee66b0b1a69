/*
 * A VmDownloadHost for tests that installs itself as the current host for its lifetime and records
 * what the downloads ask of it. The constructor stores the host it replaces and the destructor
 * puts it back, so hosts must be destroyed in the reverse order of their creation, as stack
 * objects are. Tests set the visible kinds, tick count, date, a preferences callback and queued
 * authorization answers, then read the counters and recorded lists.
 */
#pragma once

#include "downloads/VmAuthorizationCaller.h"
#include "downloads/VmDownloadHost.h"
#include "downloads/VmDownloadManager.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <tuple>

// The downloads' host for tests: a settable clock and date, scripted authorization answers (none left
// answers like the close box: nothing), and records of what the downloads asked of the application.
class VmTestDownloadHost final : public VmDownloadHost {
public:
    // myPrevious is declared last, so Replace(this) runs only after the manager and every other
    // field are constructed.
    VmTestDownloadHost()
        : myPrevious(Replace(this)) {}
    // The destructor body runs before the members are destroyed, so the previous host is restored
    // while this host's manager still exists.
    ~VmTestDownloadHost() override { Replace(myPrevious); }
    VmTestDownloadHost(const VmTestDownloadHost&) = delete;
    VmTestDownloadHost& operator=(const VmTestDownloadHost&) = delete;

    VmDownloadManager* GetDownloadManager() override { return &manager; }
    bool IsWindowVisible(int kind) override { return visibleKinds.contains(kind); }
    void ShowPreferencesModal() override {
        ++preferenceDialogs;
        if (onPreferences) {
            onPreferences();
        }
    }
    void MarkLocalCollectionChanged() override { ++collectionMarks; }
    void PreviewFile(const QFileInfo& file) override { previews.append(file.fileName()); }
    void Speak(const QString& sentence) override { spoken.append(sentence); }
    void RevealFolder(const QFileInfo& folder) override { revealed.append(folder.absoluteFilePath()); }
    // Every request is counted; an answer is given only when the caller is a VmAuthorizationCaller
    // and answers remain, taken in the order they were queued.
    void AskForAuthorization(QObject* caller) override {
        ++authorizationDialogs;
        auto* asker = dynamic_cast<VmAuthorizationCaller*>(caller);
        if (asker && !authorizationAnswers.isEmpty()) {
            const auto [again, user, password] = authorizationAnswers.takeFirst();
            asker->SetUserIDAndPassword(again, user, password);
        }
    }
    qint64 Ticks() override { return ticks; }
    QDate Today() override { return today; }

    VmDownloadManager manager;
    QList<int> visibleKinds;
    std::function<void()> onPreferences;
    int preferenceDialogs = 0;
    int collectionMarks = 0;
    QStringList previews;
    QStringList spoken;
    QStringList revealed;
    int authorizationDialogs = 0;
    QList<std::tuple<bool, QString, QString>> authorizationAnswers;
    qint64 ticks = 1000;
    QDate today = QDate(2026, 3, 7);

private:
    VmDownloadHost* myPrevious;
};
