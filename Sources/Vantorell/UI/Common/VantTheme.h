#pragma once

#include <QColor>
#include <QIcon>

class QPainter;
class QRectF;

namespace vantorell {

// The one palette of the application: fixed sRGB colours with no dark variant, and the drawn
// status-area icon. Views that use the palette force a light look themselves.
class VantTheme {
public:
    VantTheme() = delete;

    static const QColor& alabasterSurface();
    static const QColor& alabasterElevated();
    static const QColor& warmStoneCanvas();
    static const QColor& hairlineBorder();
    static const QColor& warmGold();
    static const QColor& warmGoldDeep();
    static const QColor& warmGoldSoft();
    static const QColor& inkPrimary();
    static const QColor& inkSecondary();
    static const QColor& recordCrimson();
    static const QColor& successEmerald();
    // The colours of window backgrounds and of the drag image's outline; the same values as
    // alabasterSurface and warmGold, named for where they are used.
    static const QColor& windowBackground();
    static const QColor& dragOutlineGold();

    // Black at `alpha` (0...1): the dimming and shadows drawn over the screen.
    static QColor shade(double alpha);
    // `colour` at `alpha` (0...1) instead of its own.
    static QColor withAlpha(QColor colour, double alpha);

    // The ink of the recording icon: close to recordCrimson, but a constant of its own.
    static const QColor& menuBarRecordingInk();

    // The 18 x 18 status icon, vector-drawn so it stays sharp at every scale. The idle icon is a
    // template (QIcon::isMask() is true): black, to be tinted to the panel's text colour; the
    // recording icon is crimson and shown as it is.
    static QIcon menuBarTemplateIcon(bool isRecording);
    // Draws the status icon into `target`, which stands for the 18 x 18 design.
    static void paintMenuBarIcon(QPainter& painter, const QRectF& target, bool isRecording,
                                 const QColor& ink);
};

} // namespace vantorell
