#pragma once

#include "model/VmURL.h"

#include <QByteArray>
#include <QPoint>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

// Helpers shared by the tests.
namespace VmTestSupport {
// How long a test waits, in milliseconds, for a real X server or window manager to show, frame, move or
// activate a window: beside a full test run on two cores, under the sanitizer, that takes seconds.
inline constexpr int kWindowSystemWait = 30000;
// Folder of the test sources (for fixtures), as CTest hands it over.
QString SourceDir();
// The environment of the real program as a test starts it: home, settings, data, runtime and temporary
// folders of its own, made under `root`; empty when one of them could not be made.
QProcessEnvironment PrivateFolders(const QString& root);
// The bytes of a collection document holding `urls`, as the program saves it (written to `path` on the way).
QByteArray SavedDocument(const QString& path, const QStringList& urls);
// A collection document's container holding the two members, deflated as the program's writer deflates
// them, or the links' member stored as it is, as some archivers store it; empty when it could not be made.
QByteArray Container(const QByteArray& urls, const QByteArray& groups, bool linksStored = false);
// `size` random bytes: nothing compresses them.
QByteArray Noise(qsizetype size);
// The share (0 to 1) of a shown widget's pixels that change clearly between two looks at it a moment
// apart: many for a busy indicator that moves, none for one that stands still.
double ChangedShare(QWidget* widget, int milliseconds = 300);
// A file's bytes; empty when it cannot be read.
QByteArray FileContents(const QString& path);
// Starts this process's peak resident set afresh at what it holds now; false where the system cannot.
bool ResetPeakMemory();
// This process's peak resident set in MiB since it started or was last reset.
double PeakMemoryMiB();
// A link as a collection holds it.
VmURLPtr Link(const QString& address, const QString& title = QString(), const QString& keywords = QString());
// The tool tip the pointer resting at `pos` of `widget` brings up (empty text for none), and where the window
// showing it lies on the screen.
struct ShownTip {
    QString text;
    QRect frame;
};
ShownTip TipAt(QWidget* widget, QPoint pos);
// The window's control of that name; a test cannot go on without it.
template <typename T> T* Child(QWidget* window, const QString& name) {
    T* child = window->findChild<T*>(name);
    if (!child) {
        qFatal("no control %s", qPrintable(name));
    }
    return child;
}
} // namespace VmTestSupport
