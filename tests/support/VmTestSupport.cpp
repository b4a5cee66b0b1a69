/*
 * Helpers the tests share: a private environment for a child program, reading the tool tip a hover
 * brings up, building collection documents and zip containers, reading and resetting peak memory
 * through /proc, random bytes, and measuring how much a widget's picture changes. The functions
 * are independent of each other apart from SavedDocument reading its file back through
 * FileContents. A failure comes back as an empty value, false or 0, not as an error.
 */
#include "VmTestSupport.h"

#include "model/VmUrlManager.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QImage>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTest>
#include <QToolTip>
#include <QWidget>

#include <utility>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <cstdlib>
#include <tuple>

namespace VmTestSupport {
QString SourceDir() {
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("VORL_TEST_SOURCE_DIR"));
}

QProcessEnvironment PrivateFolders(const QString& root) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Each variable points to its own subfolder of root; for example, root "/t" gives HOME=/t/home
    // and TMPDIR=/t/tmp. mkpath also succeeds when the folder already exists. The first folder
    // that cannot be made ends the loop with an empty environment.
    for (const auto& [variable, folder] :
         {std::pair{"HOME", "home"}, std::pair{"XDG_CONFIG_HOME", "config"},
          std::pair{"XDG_DATA_HOME", "data"}, std::pair{"XDG_RUNTIME_DIR", "runtime"},
          std::pair{"TMPDIR", "tmp"}}) {
        const QString path = root + u'/' + QLatin1StringView(folder);
        if (!QDir().mkpath(path))
            return {};
        environment.insert(QLatin1StringView(variable), path);
    }
    // The runtime folder is the user's alone, or programs refuse it.
    QFile::setPermissions(environment.value(QStringLiteral("XDG_RUNTIME_DIR")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return environment;
}

ShownTip TipAt(QWidget* widget, QPoint pos) {
    // A tip fades out a moment after it was told to go.
    QToolTip::hideText();
    // Waits up to 5 s for the previous tip to go. If it stays, the text returned says so, so a
    // comparison fails visibly instead of reading the old tip.
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000))
        return {QStringLiteral("<the last tip stayed>"), {}};
    // The event carries the local point and its global mapping, as a hover would. sendEvent
    // delivers it at once, so the tip is either showing or not when the call returns.
    QHelpEvent help(QEvent::ToolTip, pos, widget->mapToGlobal(pos));
    QApplication::sendEvent(widget, &help);
    if (!QToolTip::isVisible())
        return {};
    ShownTip tip{QToolTip::text(), {}};
    // The frame comes from the visible top-level label named qtooltip_label; if there is none, the
    // frame stays an empty QRect while the text is still returned.
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == u"qtooltip_label" && window->isVisible())
            tip.frame = window->frameGeometry();
    }
    return tip;
}

QByteArray SavedDocument(const QString& path, const QStringList& urls) {
    // The store is saved to disk and the file read back, so the bytes are what the program writes.
    // A failed save gives an empty array.
    VmUrlManager store(false);
    for (const QString& url : urls)
        store.AppendUrl(url);
    if (!store.SaveToFile(QFileInfo(path), true))
        return {};
    return FileContents(path);
}

QByteArray Container(const QByteArray& urls, const QByteArray& groups, bool linksStored) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QuaZip zip(&buffer);
    // Without auto-close, the buffer stays open after zip.close() writes the archive's end, so
    // bytes holds the whole container.
    zip.setAutoClose(false);
    if (!zip.open(QuaZip::mdCreate)) {
        return {};
    }
    // Two members in a fixed order, URLS then CATS. Only URLS can be stored; CATS is deflated
    // every time.
    for (const auto& [name, data, stored] : {std::tuple{QStringLiteral("URLS"), &urls, linksStored},
                                             std::tuple{QStringLiteral("CATS"), &groups, false}}) {
        QuaZipFile member(&zip);
        // Method 0 with level 0 stores a member as it is; Z_DEFLATED with level 1 deflates it. A
        // failed open or a short write drops the whole container.
        if (!member.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, stored ? 0 : Z_DEFLATED,
                         stored ? 0 : 1) ||
            member.write(*data) != data->size()) {
            return {};
        }
        member.close();
    }
    zip.close();
    return bytes;
}

bool ResetPeakMemory() {
    QFile control(QStringLiteral("/proc/self/clear_refs"));
    // Unbuffered sends the single byte straight to the file, so write's return shows at once
    // whether the kernel took it.
    return control.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && control.write("5") == 1;
}

double PeakMemoryMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            // The line reads like "VmHWM:   123456 kB". The first field after the tag is in kB, so
            // 123456 / 1024 gives about 120.6 MiB. A missing file or line gives 0.
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return 0;
}

QByteArray FileContents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

VmURLPtr Link(const QString& address, const QString& title, const QString& keywords) {
    return std::make_shared<VmURL>(address, title, keywords);
}

QByteArray Noise(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    // fillRange writes 32-bit words, so size / 4 words are filled; for example, size 1000 fills
    // 250 words.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}
double ChangedShare(QWidget* widget, int milliseconds) {
    // Both grabs are converted to RGB32 so that pixel() compares values of one format.
    const QImage before = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QTest::qWait(milliseconds);
    const QImage after = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // A widget that changed size between the looks, or that has no picture, counts as unchanged.
    if (before.size() != after.size() || before.isNull())
        return 0;
    qint64 changed = 0;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            const QRgb a = before.pixel(x, y);
            const QRgb b = after.pixel(x, y);
            // A tenth of the range in some channel: a faint shimmer of the style is no movement.
            if (std::abs(qRed(a) - qRed(b)) > 25 || std::abs(qGreen(a) - qGreen(b)) > 25 ||
                std::abs(qBlue(a) - qBlue(b)) > 25)
                ++changed;
        }
    }
    // The share is taken of all pixels: 3000 changed pixels on a 200x100 widget give 0.15. The
    // qint64 product keeps large widgets from overflowing int.
    return double(changed) / double(qint64(before.width()) * before.height());
}

} // namespace VmTestSupport
