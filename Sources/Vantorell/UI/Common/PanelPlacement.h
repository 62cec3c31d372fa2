#pragma once

#include <QPoint>
#include <QRect>

#include <functional>

class QScreen;

namespace vantorell {

// Where each floating panel goes, in Qt's global coordinates (origin at the top left). `visible`
// is the available geometry of the screen the panel belongs on. Computed once, when the panel is
// shown; a panel does not follow the pointer afterwards.
namespace PanelPlacement {

QRect toast(const QRect& visible);
// The toast made wider where its text needs `width`, centred the same way.
QRect toastOfWidth(const QRect& visible, int width);
QRect countdown(const QRect& visible);
QRect quickOverlayCard(const QRect& visible);
QRect recordingPill(const QRect& visible);
QRect scrollingPill(const QRect& visible);
// `recordedVisible`: the available geometry of the screen being recorded.
QRect keystrokeCapsule(const QRect& recordedVisible);
// Centred on the click, on whichever screen it is.
QRect clickRipple(const QPoint& click);

} // namespace PanelPlacement

// Answers which screen a panel is placed on (the one under the pointer in the application).
using ScreenLocator = std::function<QScreen*()>;

// The screen under the pointer, else the primary screen.
QScreen* screenUnderPointer();

} // namespace vantorell
