/*
 * Sizes a window to the free area of its screen and places it there. fitToScreen gets the frame
 * from frameOf and the screen's free area from availableGeometryFor. placeWithin then clamps the
 * wanted inside size and centres it. fitToScreen applies that size, and moves the window only when
 * it has no parent.
 */
#include "platform/ui/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace kebank::ui {

QRect placeWithin(QSize wanted, const QRect& available, const QMargins& frame) {
  const QRect inside = available.marginsRemoved(frame);
  // Each side is at least 1 pixel, even when the frame leaves no room inside the area.
  const QSize size(std::clamp(wanted.width(), 1, std::max(1, inside.width())),
                   std::clamp(wanted.height(), 1, std::max(1, inside.height())));
  QRect placed(QPoint(0, 0), size);
  placed.moveCenter(inside.center());
  // Centring an even size on an odd area may leave it one pixel out.
  placed.moveLeft(std::max(placed.left(), inside.left()));
  placed.moveTop(std::max(placed.top(), inside.top()));
  return placed;
}

QRect availableGeometryFor(const QWidget& window) {
  const QWidget* parent = window.parentWidget();
  const QScreen* screen = parent ? parent->window()->screen() : window.screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  // With no screen at all, a fixed 1024 by 768 area stands in.
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QMargins frameOf(const QWidget& window) {
  if (window.isVisible()) {
    const QRect outer = window.frameGeometry(), inner = window.geometry();
    const QMargins known(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    // All-zero margins mean the window system has not reported its frame yet, so the estimate is
    // used.
    if (!known.isNull()) return known;
  }
  return kFrameEstimate;
}

void fitToScreen(QWidget& window, QSize wanted) {
  const QMargins frame = frameOf(window);
  const QRect placed = placeWithin(wanted, availableGeometryFor(window), frame);
  window.resize(placed.size());
  // A dialog over a parent is centred on it by Qt, within the screen.
  if (!window.parentWidget()) window.move(placed.topLeft() - QPoint(frame.left(), frame.top()));
}

}  // namespace kebank::ui
