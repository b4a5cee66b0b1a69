#pragma once

// Media files made at test time with ffmpeg (a test dependency): small movies of a known size and length.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace VmMediaFixtures {

// Runs ffmpeg with the arguments and the output file last; true when it wrote the file.
inline bool Ffmpeg(const QStringList& arguments, const QString& output) {
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                             QStringLiteral("error"), QStringLiteral("-y")} +
                     arguments + QStringList{output});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

// A QuickTime movie of the size with a sine tone, `seconds` long, and the given metadata ("title=T", ...).
inline bool Movie(const QString& output, int width, int height, double seconds,
                  const QStringList& metadata = {}) {
    QStringList arguments{
        QStringLiteral("-f"),   QStringLiteral("lavfi"),
        QStringLiteral("-i"),   QStringLiteral("testsrc=size=%1x%2:rate=10").arg(width).arg(height),
        QStringLiteral("-f"),   QStringLiteral("lavfi"),
        QStringLiteral("-i"),   QStringLiteral("sine=frequency=440"),
        QStringLiteral("-t"),   QString::number(seconds),
        QStringLiteral("-c:v"), QStringLiteral("mpeg4"),
        QStringLiteral("-c:a"), QStringLiteral("aac")};
    for (const QString& entry : metadata)
        arguments << QStringLiteral("-metadata") << entry;
    return Ffmpeg(arguments, output);
}

} // namespace VmMediaFixtures
