#pragma once

#include <QStringList>
#include <QUrl>

#include <functional>

class QObject;

// What the media back end (GStreamer) can do on this system, asked off the GUI thread and within time limits,
// for what the player itself does not tell: which plug-in a movie lacks, and whether sound can be played.
namespace VmMediaBackend {

constexpr int kDiscoverLimitMs = 5000;
// Descriptions beyond these bounds (they name the source's own stream types) are cut.
constexpr int kMaxNamed = 4;
constexpr int kMaxNameLength = 160;

// Calls done on the context's thread with the descriptions of the plug-ins the source needs and GStreamer
// lacks ("MPEG-1 System Stream demuxer"): GStreamer's discoverer opens the source once more, since the player
// only learns that "a plug-in" is missing. An empty list when nothing is missing or the source could not be
// examined in time. Nothing is called once the context is gone.
void FindMissingPlugins(const QUrl& source, QObject* context, std::function<void(const QStringList&)> done);

constexpr int kSoundLimitMs = 3000;

// Starts GStreamer off the GUI thread and checks whether the system's sound output opens within the sound
// limit, then calls done on the context's thread with the answer; nothing is called once the context is gone.
// Checks that come while one runs share it. GStreamer's start is no answer of the sound server's and may take
// long (where its registry is missing it reads every plug-in anew, seconds on a loaded machine): the limit
// counts from when the check asks the output. A sound server that takes the connection and never answers
// holds whoever opens an output, or lists the sound devices, until the sound library gives up (half a minute
// each time), and the media back end does both on the GUI thread. With no sound server at all the output
// opens at once (GStreamer falls back to a silent one), so that case counts as answering. Where the server
// does not answer, GStreamer's listing of its devices is switched off for the rest of the run before done is
// called, so that media objects made then start without waiting on it; a check still hanging from before
// answers false.
void CheckSound(QObject* context, std::function<void(bool)> done);

} // namespace VmMediaBackend
