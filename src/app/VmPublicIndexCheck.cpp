#include "app/VmPublicIndexCheck.h"

#include <QCryptographicHash>
#include <QtConcurrent>

#include <curl/curl.h>

namespace {

// Past this the index is no list of collections; the transfer stops.
constexpr qsizetype kMaximumIndexSize = 4 * 1024 * 1024;

size_t AppendBody(char* data, size_t size, size_t count, void* target) {
    auto* body = static_cast<QByteArray*>(target);
    if (body->size() + qsizetype(size * count) > kMaximumIndexSize) {
        return 0;
    }
    body->append(data, qsizetype(size * count));
    return size * count;
}

int CheckAbort(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

QByteArray Fetch(const QByteArray& url, int timeoutSeconds, std::shared_ptr<std::atomic<bool>> abort) {
    CURL* curl = curl_easy_init();
    if (!curl) {
        return {};
    }
    QByteArray body;
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(timeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CheckAbort);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, abort.get());
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_slist* headers = curl_slist_append(nullptr, "Accept: */*");
    headers = curl_slist_append(headers, "Accept-Language: en");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK || status < 200 || status >= 300) {
        return {};
    }
    return body;
}

} // namespace

VmPublicIndexCheck::VmPublicIndexCheck(QObject* parent)
    : QObject(parent)
    , myAbort(std::make_shared<std::atomic<bool>>(false)) {
    connect(&myWatcher, &QFutureWatcher<QByteArray>::finished, this,
            [this] { Q_EMIT Finished(myWatcher.result()); });
}

VmPublicIndexCheck::~VmPublicIndexCheck() {
    myAbort->store(true);
    myWatcher.waitForFinished();
}

void VmPublicIndexCheck::Start(const QString& url, int timeoutSeconds) {
    // libcurl's global set-up is not thread-safe: do it here, on the GUI thread, before the first transfer.
    static const bool curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    Q_UNUSED(curlReady);
    myWatcher.setFuture(QtConcurrent::run(&Fetch, url.toUtf8(), timeoutSeconds, myAbort));
}

QString VmPublicIndexCheck::Signature(const QByteArray& body) {
    return QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Md5).toBase64());
}
