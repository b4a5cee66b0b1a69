#include "media/VmMediaBackend.h"

#include "core/VmWorkPool.h"

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// An installer detail reads "gstreamer|1.0|program|description|detail".
QString DescriptionOf(const char* installerDetail) {
    const QStringList fields = QString::fromUtf8(installerDetail).split(u'|');
    QString description = fields.size() > 3 ? fields.at(3) : QString();
    description = description.simplified();
    if (description.size() > VmMediaBackend::kMaxNameLength)
        description = description.left(VmMediaBackend::kMaxNameLength - 1) + QChar(0x2026);
    return description;
}

QStringList Discover(const QByteArray& uri) {
    QStringList missing;
    if (!gst_init_check(nullptr, nullptr, nullptr))
        return missing;
    GError* error = nullptr;
    // GstClockTime counts nanoseconds.
    GstDiscoverer* discoverer =
        gst_discoverer_new(GstClockTime(VmMediaBackend::kDiscoverLimitMs) * 1000000, &error);
    if (!discoverer) {
        g_clear_error(&error);
        return missing;
    }
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri.constData(), &error);
    g_clear_error(&error);
    if (info) {
        if (const gchar** details = gst_discoverer_info_get_missing_elements_installer_details(info)) {
            for (; *details && missing.size() < VmMediaBackend::kMaxNamed; ++details) {
                const QString description = DescriptionOf(*details);
                if (!description.isEmpty() && !missing.contains(description))
                    missing.append(description);
            }
        }
        g_object_unref(info);
    }
    g_object_unref(discoverer);
    return missing;
}

// Whether a JACK server may answer a client: the socket a JACK 2 server listens on (its name from
// JACK_DEFAULT_SERVER, this user's, or any user's where it serves all), a JACK 1 server's folder, or
// PipeWire, whose JACK library stands in for a server.
bool JackServerMayAnswer() {
    const QString name = qEnvironmentVariable("JACK_DEFAULT_SERVER", QStringLiteral("default"));
    const QString user = QString::number(getuid());
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QStringList places{u"/dev/shm/jack_%1_%2_0"_s.arg(name, user), u"/dev/shm/jack_%1_0"_s.arg(name),
                             u"/dev/shm/jack-%1/%2"_s.arg(user, name), runtime + u"/pipewire-0"_s};
    return std::any_of(places.cbegin(), places.cend(),
                       [](const QString& path) { return QFileInfo::exists(path); });
}

// The JACK library starts a helper thread for each client it opens, and frees that thread's object if the
// thread has not run within a second, as it may not on a loaded machine: the thread then runs on freed
// memory and the program crashes. GStreamer's JACK sink opens a client merely to learn whether a server
// runs, each time the automatic choice of a sound output tries it (every check here, every player with
// sound); without a server it could never play, so it stays out of the choice until one runs.
void KeepJackSinkToServer() {
    GstPluginFeature* sink = gst_registry_lookup_feature(gst_registry_get(), "jackaudiosink");
    if (!sink)
        return;
    static const guint ownRank = gst_plugin_feature_get_rank(sink);
    gst_plugin_feature_set_rank(sink, JackServerMayAnswer() ? ownRank : guint(GST_RANK_NONE));
    gst_object_unref(sink);
}

// OpenAL Soft, behind GStreamer's OpenAL sink, opens a JACK client of its own once, when it starts: where no
// JACK server runs it leaves JACK out, as its configuration allows (a JACK server that comes later is
// GStreamer's JACK sink's, which the choice tries first). The environment is set as the program is loaded,
// before any thread runs that could read it meanwhile; a choice of the user's stands.
[[maybe_unused]] const bool theOpenAlKeptOffJack = [] {
    if (!qEnvironmentVariableIsSet("ALSOFT_DRIVERS") && !JackServerMayAnswer())
        qputenv("ALSOFT_DRIVERS", "-jack,");
    return true;
}();

// A check runs on a thread of its own, left to end by itself: one held by a silent server would otherwise
// hold the program's exit too. It starts GStreamer, then opens the output the player's own would be
// (GStreamer's automatic choice) and closes it again. The sound limit counts from the moment it asks.
struct SoundCheck {
    std::shared_future<bool> answer;
    // Milliseconds on the check clock when the check began asking the sound output; -1 while GStreamer
    // starts.
    std::shared_ptr<std::atomic<qint64>> askedAt;
};
SoundCheck theSoundCheck;
const QElapsedTimer theCheckClock = [] {
    QElapsedTimer clock;
    clock.start();
    return clock;
}();

bool OpenSoundOutput(std::atomic<qint64>& askedAt) {
    if (!gst_init_check(nullptr, nullptr, nullptr))
        return false;
    KeepJackSinkToServer();
    askedAt = theCheckClock.elapsed();
    GstElement* sink = gst_element_factory_make("autoaudiosink", nullptr);
    if (!sink)
        return false;
    const bool opened = gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
    gst_element_set_state(sink, GST_STATE_NULL);
    gst_object_unref(sink);
    return opened;
}

// Qt starts its media back end with the first media object, on the GUI thread where the player makes it: it
// loads its GStreamer plug-in library and works out every format GStreamer's elements take; the devices are
// listed through GStreamer's device providers, which load plug-ins and libraries of their own (a sound
// server's client, a graphics library); each player then makes its elements, loading their plug-ins the first
// time. Tens of milliseconds on the window's thread, more on a new profile or a loaded machine. Done here
// first, off the GUI thread, all of it is there when the GUI thread asks: Qt makes the back end and the
// device list once each, under locks of its own, and neither is an object of a thread's. The formats are
// asked for because that makes the back end itself, which the device list alone does not. All of it only
// where the sound output answered: a sound server that does not answer holds whoever lists its devices.
void PrepareMediaBackend() {
    static std::atomic<bool> prepared = false;
    if (prepared.exchange(true))
        return;
    QMediaDevices::audioOutputs();
    QMediaFormat().supportedFileFormats(QMediaFormat::Decode);
    // The elements a player and its sound output are made of.
    for (const char* factory : {"uridecodebin", "input-selector", "queue", "identity", "videoconvert",
                                "videoscale", "audioconvert", "audioresample", "volume", "autoaudiosink"}) {
        if (GstElement* element = gst_element_factory_make(factory, nullptr))
            gst_object_unref(gst_object_ref_sink(element));
    }
}

void StartSoundCheck() {
    if (theSoundCheck.answer.valid() &&
        theSoundCheck.answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    auto promise = std::make_shared<std::promise<bool>>();
    auto askedAt = std::make_shared<std::atomic<qint64>>(-1);
    theSoundCheck = {promise->get_future().share(), askedAt};
    std::thread([promise, askedAt] {
        const bool opened = OpenSoundOutput(*askedAt);
        if (opened)
            PrepareMediaBackend();
        promise->set_value(opened);
    }).detach();
}

// Where the sound server does not answer, GStreamer's device listing skips it from now on. GStreamer has
// started by then: the limit runs only once the check asks the sound output.
void NoSoundServer() {
    if (!gst_init_check(nullptr, nullptr, nullptr))
        return;
    if (GstPluginFeature* provider = gst_registry_lookup_feature(gst_registry_get(), "pulsedeviceprovider")) {
        gst_plugin_feature_set_rank(provider, GST_RANK_NONE);
        gst_object_unref(provider);
    }
}

} // namespace

namespace VmMediaBackend {

void FindMissingPlugins(const QUrl& source, QObject* context, std::function<void(const QStringList&)> done) {
    auto* watcher = new QFutureWatcher<QStringList>(context);
    QObject::connect(watcher, &QFutureWatcher<QStringList>::finished, context,
                     [watcher, done = std::move(done)] {
                         const QStringList missing = watcher->result();
                         watcher->deleteLater();
                         done(missing);
                     });
    watcher->setFuture(QtConcurrent::run(VmWorkPool(), &Discover, source.toEncoded()));
}

void CheckSound(QObject* context, std::function<void(bool)> done) {
    StartSoundCheck();
    const SoundCheck check = theSoundCheck;
    // The answer is looked for a few times a second until it comes or the limit is reached.
    auto* poll = new QTimer(context);
    poll->setInterval(20);
    const auto look = [poll, check, done = std::move(done)] {
        const bool ready = check.answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        const qint64 askedAt = *check.askedAt;
        if (!ready && (askedAt < 0 || theCheckClock.elapsed() - askedAt < kSoundLimitMs))
            return;
        poll->stop();
        poll->deleteLater();
        const bool works = ready && check.answer.get();
        if (!works)
            NoSoundServer();
        done(works);
    };
    QObject::connect(poll, &QTimer::timeout, context, look);
    poll->start();
}

} // namespace VmMediaBackend
