// One large file downloaded over loopback by the download job (the HTTP engine on the event loop, the body
// written beside its final place and renamed), against a floor of libcurl's blocking easy interface
// writing the same body to a file with write(2). Both fetch the same file from the same local server (a
// thread of this program sending it with sendfile from tmpfs) into tmpfs.
//
// Why the floor is a lower bound of the same work: it is the same library doing the same transfer (the
// same HTTP/1.0 request, the same receive buffer size, every byte written to a file) in its plainest
// form, with no event loop, no socket notifiers, no progress timer and no temporary name to rename. Wall
// time and CPU time of the receiving thread (the server's thread is not counted for either) are printed,
// each with its ratio to the floor; the best of five runs counts.
//
// Usage: bench_download_throughput [MiB]   (256 unless given)
#include "core/VmSettingsAccess.h"
#include "downloads/VmDownloadHost.h"
#include "downloads/VmDownloadManager.h"
#include "downloads/VmDownloadThread.h"

#include "VmBenchTiming.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

constexpr int kRuns = 5;

class BenchHost final : public VmDownloadHost {
public:
    VmDownloadManager* GetDownloadManager() override { return &manager; }
    VmDownloadManager manager;
};

// A minimal HTTP/1.0 server for one file: every request gets the whole file, then the connection closes.
class FileServer {
public:
    explicit FileServer(const QByteArray& path)
        : myPath(path) {
        myListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(myListener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(myListener, 8);
        socklen_t length = sizeof address;
        ::getsockname(myListener, reinterpret_cast<sockaddr*>(&address), &length);
        myPort = ntohs(address.sin_port);
        myThread = std::thread([this] { Serve(); });
    }
    ~FileServer() {
        myStop = true;
        ::shutdown(myListener, SHUT_RDWR);
        myThread.join();
        ::close(myListener);
    }
    int Port() const { return myPort; }

private:
    void Serve() {
        while (!myStop) {
            const int client = ::accept4(myListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            QByteArray request;
            char buffer[4096];
            while (!request.contains("\r\n\r\n")) {
                const ssize_t got = ::read(client, buffer, sizeof buffer);
                if (got <= 0) {
                    break;
                }
                request.append(buffer, got);
            }
            const int file = ::open(myPath.constData(), O_RDONLY | O_CLOEXEC);
            struct stat status {};
            ::fstat(file, &status);
            const QByteArray head =
                "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                QByteArray::number(qint64(status.st_size)) + "\r\n\r\n";
            ::write(client, head.constData(), size_t(head.size()));
            off_t offset = 0;
            while (offset<status.st_size&& ::sendfile(client, file, &offset,
                                                      size_t(status.st_size - offset))> 0) {
            }
            ::close(file);
            ::shutdown(client, SHUT_WR);
            ::close(client);
        }
    }

    QByteArray myPath;
    int myListener = -1;
    int myPort = 0;
    std::atomic<bool> myStop{false};
    std::thread myThread;
};

double ThreadCpuMs() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The best wall and the best CPU time, each of its own run.
void Keep(VmBench::Timing& best, double wall, double cpu) {
    best.wallMs = std::min(best.wallMs, wall);
    best.cpuMs = std::min(best.cpuMs, cpu);
}

size_t WriteToFile(char* data, size_t size, size_t count, void* fd) {
    const size_t length = size * count;
    size_t done = 0;
    while (done < length) {
        const ssize_t written = ::write(*static_cast<int*>(fd), data + done, length - done);
        if (written <= 0) {
            return 0;
        }
        done += size_t(written);
    }
    return length;
}

// The floor: libcurl's easy interface, blocking, the body written to a file as it comes.
bool FloorDownload(const QByteArray& url, const QByteArray& target) {
    int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, long(1024 * 1024));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteToFile);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &fd);
    const CURLcode result = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    ::close(fd);
    return result == CURLE_OK;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const qint64 mebibytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 256;
    BenchHost host;
    VmDownloadHost::Replace(&host);
    curl_global_init(CURL_GLOBAL_DEFAULT);

    const QString base =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir folder(base + QStringLiteral("/vorl-bench-XXXXXX"));
    const QString source = folder.filePath(QStringLiteral("source.bin"));
    {
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        const QByteArray block(1024 * 1024, 'v');
        for (qint64 i = 0; i < mebibytes; ++i) {
            file.write(block);
        }
    }
    QDir(folder.path()).mkdir(QStringLiteral("out"));
    const QString out = folder.filePath(QStringLiteral("out"));
    FileServer server(QFile::encodeName(source));
    const QString url =
        QStringLiteral("http://127.0.0.1:") + QString::number(server.Port()) + QStringLiteral("/source.bin");

    VmBench::Timing floor{1e300, 1e300};
    VmBench::Timing engine{1e300, 1e300};
    bool ok = true;
    const qint64 expected = mebibytes * 1024 * 1024;
    const auto runFloor = [&] {
        const QString target = QDir(out).filePath(QStringLiteral("floor.bin"));
        const double cpu = ThreadCpuMs();
        QElapsedTimer clock;
        clock.start();
        ok = FloorDownload(url.toUtf8(), QFile::encodeName(target)) && ok;
        Keep(floor, double(clock.nsecsElapsed()) / 1e6, ThreadCpuMs() - cpu);
        ok = QFileInfo(target).size() == expected && ok;
        QFile::remove(target);
    };
    const auto runEngine = [&] {
        VmDownloadThread job(std::make_shared<VmURL>(url), QFileInfo(out));
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (job.GetState() == VmDownloadThread::kFinished ||
                job.GetState() == VmDownloadThread::kFailed) {
                loop.quit();
            }
        });
        poll.start(5);
        const double cpu = ThreadCpuMs();
        QElapsedTimer clock;
        clock.start();
        job.StartDownload();
        loop.exec();
        Keep(engine, double(clock.nsecsElapsed()) / 1e6, ThreadCpuMs() - cpu);
        const QString placed = QDir(out).filePath(QStringLiteral("source.bin"));
        ok = job.GetState() == VmDownloadThread::kFinished && QFileInfo(placed).size() == expected && ok;
        QFile::remove(placed);
    };
    // Alternating which goes first keeps the page cache's and the allocator's warm-up out of the ratio.
    for (int run = 0; run < kRuns; ++run) {
        if (run % 2 == 0) {
            runFloor();
            runEngine();
        } else {
            runEngine();
            runFloor();
        }
    }

    std::printf("download of %lld MiB over loopback into tmpfs (best of %d)\n", mebibytes, kRuns);
    std::printf("%-44s wall %8.1f ms   cpu %8.1f ms\n", "floor: libcurl easy, write(2) to a file",
                floor.wallMs, floor.cpuMs);
    VmBench::Report("download job (engine on the event loop)", engine, floor,
                    VmBench::WithinRatios(1.1, 1.1));
    curl_global_cleanup();
    VmDownloadHost::Replace(nullptr);
    return ok ? 0 : 1;
}
