#pragma once

#include <QObject>
#include <QRegion>

class QPainter;
class QWidget;

namespace vantorell {

namespace platform {
class CompositorWatch;
} // namespace platform

// Translucent top-level windows (panels, popovers, ripples) paint their own rounded shapes and
// shadows and leave the rest transparent. Only a compositing manager blends that over the screen;
// without one the transparent pixels show black. While no compositing manager runs, the window is
// cut to the pixels it paints (a window shape) and cards paint square, without their shadow, so
// nothing shows around them. Follows managers as they start and stop.
class TranslucencyFallback : public QObject {
    Q_OBJECT
public:
    // What a window shows: only what the widgets in it paint (a panel), or also its own painting
    // (a popover drawing its body), whose shape is then taken again only when its size changes;
    // or what its contents cut it to themselves while nothing blends it (see leaveShapeToContents).
    enum class Painting { contents, itself, shapedByContents };

    // Looks after `window`, a translucent top-level, for its life, as `compositor` says whether
    // anything blends it.
    static void attach(QWidget* window, platform::CompositorWatch& compositor,
                       Painting painting = Painting::contents);

    // The pixels of `window` painted at least half opaque, in its own coordinates.
    static QRegion paintedRegion(QWidget* window, Painting painting);
    // Whether what `painter` paints lands on a translucent window, looked after here, that nothing
    // blends: such drawing leaves out shadows and rounded corners.
    static bool paintsFlat(const QPainter& painter);
    // Whether `window` is looked after here and nothing blends it now.
    static bool isFlat(const QWidget* window);
    // For contents that animate: a shape taken from each paint lags the paint, and in between
    // the pixels the contents left show black. While nothing blends `window`, its contents set its
    // shape themselves, ahead of what they paint (and paint opaque whatever the shape may show);
    // once something blends it, its shape goes as for any other window.
    static void leaveShapeToContents(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static TranslucencyFallback* of(const QWidget* window);
    TranslucencyFallback(QWidget* window, platform::CompositorWatch& compositor, Painting painting);
    void schedule();
    void refresh();

    QWidget* window_;
    platform::CompositorWatch& compositor_;
    Painting painting_;
    bool pending_ = false;
    bool refreshing_ = false;
};

} // namespace vantorell
