#include "downloads/VmDiscoverEngine.h"

#include "core/VmWorkPool.h"
#include "downloads/VmDownloadThread.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

class VmDiscoverEngine::Socket final : public VmHttpClient {
public:
    explicit Socket(VmDiscoverEngine& engine)
        : myEngine(engine) {}

protected:
    void Event_Connected() override {
        myEngine.StopFlash();
        Q_EMIT myEngine.StatusChanged(u"Connected..."_s);
        Q_EMIT myEngine.PictureChanged(Picture::Quiet);
    }
    void Event_ReceiveProgress(qint64, qint64) override { myEngine.Flash(); }
    void Event_PageReceived(const QByteArray& body) override {
        myEngine.myData = body;
        myEngine.myPageWaiting = true;
        Q_EMIT myEngine.StatusChanged(u"URL downloaded..."_s);
    }
    void Event_DownloadComplete() override { Q_EMIT myEngine.StatusChanged(u"URL downloaded..."_s); }
    void Event_Error(int code) override {
        // The engine stays busy: the queue waits until a retry brings the page. An error page is never
        // analysed; its status is what the user sees.
        Q_EMIT myEngine.StatusChanged(u"The page could not be fetched ("_s +
                                      VmDownloadThread::StateText(VmDownloadThread::kFailed, code) + u")."_s);
        myEngine.StopFlash();
        Q_EMIT myEngine.PictureChanged(Picture::Error);
        Q_EMIT myEngine.FetchFailed();
    }
    bool Event_AuthenticationRequired(QString& user, QString& password) override {
        return myEngine.myAuthenticate && myEngine.myAuthenticate(user, password);
    }

private:
    VmDiscoverEngine& myEngine;
};

const QString& VmDiscoverEngine::UserAgent() {
    static const QString agent =
        u"Mozilla/5.0 (Macintosh; U; PPC Mac OS X; en-us) AppleWebKit/XX (KHTML, like Gecko) Safari/YY"_s;
    return agent;
}

VmDiscoverEngine::VmDiscoverEngine(StallLimit stallLimit, QObject* parent)
    : QObject(parent)
    , mySocket(new Socket(*this)) {
    mySocket->setParent(this);
    mySocket->SetMaxBodyInMemory(kMaximumPageSize);
    mySocket->SetStallLimit(stallLimit.bytesPerSecond, stallLimit.seconds);
    myTimer.setInterval(1000);
    connect(&myTimer, &QTimer::timeout, this, &VmDiscoverEngine::CheckForResults);
    myTimer.start();
    myFlashTimer.setSingleShot(true);
    myFlashTimer.setInterval(kFlashMs);
    connect(&myFlashTimer, &QTimer::timeout, this, [this] {
        // The quiet picture stands as long as the activity picture did before the next flash may come.
        if (std::exchange(myFlashShowsActivity, false)) {
            Q_EMIT PictureChanged(Picture::Quiet);
            myFlashTimer.start();
        }
    });
}

VmDiscoverEngine::~VmDiscoverEngine() {
    Close();
}

void VmDiscoverEngine::Fetch(const QString& url) {
    StopFlash();
    myURL = url;
    Q_EMIT StatusChanged(u"Starting..."_s);
    Q_EMIT PictureChanged(Picture::Activity);
    mySocket->Close();
    myData.clear();
    myPageWaiting = false;
    ++myAnalysis;
    myIsAnalysing = false;
    mySocket->SetRequestHeader(u"User-Agent"_s, UserAgent());
    myIsDownloadActive = true;
    mySocket->Get(url);
}

void VmDiscoverEngine::CheckForResults() {
    if (myPageWaiting) {
        const QByteArray page = std::exchange(myData, {});
        myPageWaiting = false;
        Q_EMIT StatusChanged(u"URL downloaded..."_s);
        Analyse(page);
        return;
    }
    if (!myURLQueue.isEmpty() && !myIsDownloadActive) {
        const QString url = myURLQueue.takeFirst()->GetProperty(u"1"_s);
        Q_EMIT QueuedPageStarting(url);
        Fetch(url);
    }
}

void VmDiscoverEngine::Analyse(const QByteArray& page) {
    // The page is scanned on a pool thread against a snapshot of the table, so the window keeps answering
    // however large the page is; the links join the table here, in one step. A fetch started meanwhile
    // (or the window closing) makes the result stale: it is dropped.
    const quint64 analysis = ++myAnalysis;
    myIsAnalysing = true;
    auto* watcher = new QFutureWatcher<VmLinkTable::Addition>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, analysis] {
        watcher->deleteLater();
        if (analysis != myAnalysis) {
            return;
        }
        myIsAnalysing = false;
        VmLinkTable::Addition addition = watcher->future().takeResult();
        myLinks.Apply(addition);
        // The table's former containers go on a pool thread too: freeing a million entries takes a while.
        VmWorkPool()->start([spent = std::move(addition)] {});
        Q_EMIT StatusChanged(u"URL retrieved"_s);
        Q_EMIT PageAnalysed();
        myIsDownloadActive = false;
    });
    watcher->setFuture(
        QtConcurrent::run(VmWorkPool(), &VmLinkTable::Prepare, myLinks.TakeSnapshot(), myURL, page));
}

void VmDiscoverEngine::Flash() {
    if (myFlashTimer.isActive())
        return;
    myFlashShowsActivity = true;
    Q_EMIT PictureChanged(Picture::Activity);
    myFlashTimer.start();
}

void VmDiscoverEngine::StopFlash() {
    myFlashTimer.stop();
    myFlashShowsActivity = false;
}

const VmHttpClient& VmDiscoverEngine::Fetcher() const {
    return *mySocket;
}

void VmDiscoverEngine::Close() {
    ++myAnalysis;
    myIsAnalysing = false;
    myTimer.stop();
    StopFlash();
    mySocket->Close();
}
