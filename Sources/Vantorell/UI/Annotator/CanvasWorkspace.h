#pragma once

#include <QWidget>

namespace vantorell {

class AnnotatorView;
class CanvasView;
class CropBar;

// The editing area below the toolbar: a warm fill, the canvas inset by the view's margin, and the
// crop bar near its top while a crop waits to be applied.
class CanvasWorkspace : public QWidget {
    Q_OBJECT
public:
    CanvasWorkspace(AnnotatorView& view, QWidget* parent = nullptr);

    CanvasView* canvas() const { return canvas_; }
    CropBar* cropBar() const { return cropBar_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    void placeCropBar();

    AnnotatorView& view_;
    CanvasView* canvas_;
    CropBar* cropBar_;
};

} // namespace vantorell
