#pragma once

#include <QByteArray>
#include <QFutureWatcher>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

// Fetches the index of public collections off the GUI thread, with a time limit, so the start-up never
// waits on the network. Delivers the body, or an empty text after any failure.
class VmPublicIndexCheck : public QObject {
    Q_OBJECT
public:
    explicit VmPublicIndexCheck(QObject* parent = nullptr);
    ~VmPublicIndexCheck() override;

    void Start(const QString& url, int timeoutSeconds);
    // The Base64 text (one line) of the body's MD5 digest.
    static QString Signature(const QByteArray& body);

Q_SIGNALS:
    void Finished(const QByteArray& body);

private:
    std::shared_ptr<std::atomic<bool>> myAbort;
    QFutureWatcher<QByteArray> myWatcher;
};
