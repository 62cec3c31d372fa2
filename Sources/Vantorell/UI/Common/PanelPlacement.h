#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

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

// The quick-capture bar's band at the bottom of a screen's available area: its height and the gap
// below it. Windows keep out of it, since the bar floats above them.
inline constexpr int quickCaptureBarBottomGap = 34;
inline constexpr int quickCaptureBarHeight = 96;
inline constexpr int quickCaptureBarBand = quickCaptureBarBottomGap + quickCaptureBarHeight;
// What a window manager's frame may add around a window's content: a title bar above, borders
// elsewhere. Generous, so that the title bar is on screen under any usual theme.
inline constexpr QMargins windowFrameAllowance{6, 32, 6, 6};

// The content rectangle (what QWidget::setGeometry takes) of an ordinary window that would like
// to be `preferred` in size, on a screen whose available geometry is `visible`. The window with
// its frame fits the area above the quick-capture bar's band, whether the window manager puts the
// frame around the content or at the content's requested corner: it is made smaller where it must,
// though never below `minimum`, and is centred in that area, raised by `lift`. Should even
// `minimum` not fit, the top-left corner stays in the area so that the title bar can be reached.
QRect windowContent(const QRect& visible, QSize preferred, QSize minimum = {}, int lift = 0);

} // namespace PanelPlacement

// Answers which screen a panel is placed on (the one under the pointer in the application).
using ScreenLocator = std::function<QScreen*()>;

// The screen under the pointer, else the primary screen.
QScreen* screenUnderPointer();

} // namespace vantorell
