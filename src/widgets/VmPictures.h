#pragma once

#include <QCursor>
#include <QPixmap>

#include <optional>

// The program's own pictures and cursors, read from the resources on first use and then shared.
// Each picture accessor answers the same object for the whole run (or nullptr while the resource
// cannot be read, so that the next call tries again).
namespace VmPictures {

const QPixmap* mail16();
const QPixmap* web16();
const QPixmap* music16();
const QPixmap* foldr16();
const QPixmap* smallC();
const QPixmap* hd16();
const QPixmap* open16();
const QPixmap* pause16();
const QPixmap* splay16();
const QPixmap* help();
const QPixmap* reload18();
const QPixmap* Wemtugr16();
const QPixmap* Wemtugb16();
const QPixmap* Wemtugg16();
const QPixmap* VorlLogo128px();
const QPixmap* VorlLogo128pxMask();

// The two hands of the splitter; read each time they are asked for.
std::optional<QCursor> ClosedHand();
std::optional<QCursor> OpenHand();

// The application logo: VorlLogo128px with VorlLogo128pxMask as its mask (black opaque, white clear).
// Without the mask the logo itself; an empty pixmap when neither can be read.
QPixmap ComposeAppLogo();

} // namespace VmPictures
