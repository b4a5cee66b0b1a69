#pragma once

#include "downloads/VmLinkTable.h"
#include "model/VmURL.h"
#include "net/VmHttpClient.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

// The page analyser's fetch engine: one page fetched at a time, a received page analysed from the next tick
// of a one-second timer on (the links are worked out off the GUI thread), queued pages started one after
// another when nothing is fetched, waiting or being analysed. It owns the links gathered while the analyser
// window lives; the window shows what it reports.
class VmDiscoverEngine : public QObject {
    Q_OBJECT
public:
    enum class Picture { Activity, Quiet, Error };
    Q_ENUM(Picture)

    static const QString& UserAgent();
    // How long each picture of a flash stands, the activity picture and the quiet one after it: long enough
    // to be drawn and seen, short enough to flash again at the next progress report.
    static constexpr int kFlashMs = 100;
    // The largest page fetched; a larger one fails as too large.
    static constexpr qint64 kMaximumPageSize = 64 * 1024 * 1024;
    // A fetch moving fewer bytes a second than this for that many seconds in a row fails as timed out.
    struct StallLimit {
        int bytesPerSecond;
        int seconds;
    };
    // The program's: 64 bytes a second over a minute.
    static constexpr StallLimit kStallLimit = {64, 60};

    explicit VmDiscoverEngine(StallLimit stallLimit = kStallLimit, QObject* parent = nullptr);
    ~VmDiscoverEngine() override;

    // Fetches url (exactly as given) as one more page of the analysis.
    void Fetch(const QString& url);
    // One timer step: start analysing a waiting page, else start the next queued page when idle.
    // PageAnalysed follows, from the event loop, once the page's links are in the table.
    void CheckForResults();
    void Close();
    // The client that fetches the pages, with the limits it fetches them within.
    const VmHttpClient& Fetcher() const;

    // Asked on a 401 answer; true with the credentials filled in repeats the request.
    void SetAuthenticator(std::function<bool(QString& user, QString& password)> ask) {
        myAuthenticate = std::move(ask);
    }

    VmLinkTable& Links() { return myLinks; }
    const VmLinkTable& Links() const { return myLinks; }
    QList<VmURLPtr>& Queue() { return myURLQueue; }
    const QString& CurrentURL() const { return myURL; }
    // From the start of a fetch until its page has been analysed.
    bool IsDownloadActive() const { return myIsDownloadActive; }
    // A received page's links are being worked out.
    bool IsAnalysing() const { return myIsAnalysing; }

Q_SIGNALS:
    void StatusChanged(const QString& message);
    void PictureChanged(VmDiscoverEngine::Picture picture);
    // A queued page is about to be fetched.
    void QueuedPageStarting(const QString& url);
    void PageAnalysed();
    // The fetch ended without a page; the engine waits for a new fetch.
    void FetchFailed();

private:
    class Socket;
    friend class Socket;

    void Analyse(const QByteArray& page);
    // A send or receive progress report: the activity picture, then the quiet one. Reports that come while
    // a flash stands are merged into it.
    void Flash();
    void StopFlash();

    Socket* mySocket;
    QTimer myTimer;
    QTimer myFlashTimer;
    bool myFlashShowsActivity = false;
    VmLinkTable myLinks;
    QList<VmURLPtr> myURLQueue;
    QString myURL;
    QByteArray myData;
    // A page arrived and waits for the timer; an empty body waits too, so the queue goes on after it.
    bool myPageWaiting = false;
    bool myIsDownloadActive = false;
    // Counts analyses started; a result whose count is no longer current belongs to an abandoned page.
    quint64 myAnalysis = 0;
    bool myIsAnalysing = false;
    std::function<bool(QString&, QString&)> myAuthenticate;
};
