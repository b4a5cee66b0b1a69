#pragma once

#include <QFile>
#include <QString>

#include <chrono>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A FIFO for testing code that must not open one for reading: should that code block in its open after all,
// a writer comes after three seconds and ends the wait, so the test fails instead of hanging. Release() (or
// the destructor) tells the writer it is not needed.
class VmFifoGuard {
public:
    explicit VmFifoGuard(const QString& path)
        : myMade(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0) {
        if (!myMade)
            return;
        myWriter = std::thread([path, released = myReleased.get_future()] {
            if (released.wait_for(std::chrono::seconds(3)) == std::future_status::ready)
                return;
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        });
    }
    ~VmFifoGuard() { Release(); }
    VmFifoGuard(const VmFifoGuard&) = delete;
    VmFifoGuard& operator=(const VmFifoGuard&) = delete;

    bool Made() const { return myMade; }
    void Release() {
        if (!myWriter.joinable())
            return;
        myReleased.set_value();
        myWriter.join();
    }

private:
    bool myMade;
    std::promise<void> myReleased;
    std::thread myWriter;
};
