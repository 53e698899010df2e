// Every window of the module fits the screen it opens on: a window asks for
// the size it would like, and gets no more than the free part of that screen
// (task bars left out) less the frame the window system draws around it.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace kebank::ui {

// The frame a window system adds around a window (title bar and borders)
// when it cannot be asked yet, as on Windows at 100 %: the largest of the
// common desktops.
inline constexpr QMargins kFrameEstimate{8, 31, 8, 8};

// The place of a window whose inside wants `wanted`, on a screen whose free
// area is `available`, with `frame` around its inside: as large as wanted
// within the area less the frame, centred on the area (frame included).
QRect placeWithin(QSize wanted, const QRect& available, const QMargins& frame);

// The free area of the screen a window opens on: its parent's screen, else
// the screen it is on (the primary one before it is first shown).
QRect availableGeometryFor(const QWidget& window);

// The frame around a window: the window system's own once it is shown,
// kFrameEstimate before.
QMargins frameOf(const QWidget& window);

// Resizes the window to `wanted`, less what its screen cannot hold. A window
// without a parent is centred on its screen; one with a parent is left for
// Qt to place, which centres a dialog on its parent and keeps it on screen.
void fitToScreen(QWidget& window, QSize wanted);

}  // namespace kebank::ui
