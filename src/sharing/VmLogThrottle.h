#pragma once

#include <QElapsedTimer>
#include <QString>

// System-log lines of one kind, at most kLines a minute: a flood from a peer would otherwise write a line
// per packet or per frame. The lines left out are counted, and the count is logged when the next minute
// opens.
class VmLogThrottle {
public:
    static constexpr int kLines = 8;
    static constexpr qint64 kWindowMs = 60'000;

    // Every line goes out as the prefix followed by its text.
    explicit VmLogThrottle(QString prefix);

    void Write(const QString& text);
    // Lines left out in the current minute.
    qint64 LeftOut() const { return myLeftOut; }

private:
    QString myPrefix;
    QElapsedTimer myWindow;
    int myWritten = 0;
    qint64 myLeftOut = 0;
};
