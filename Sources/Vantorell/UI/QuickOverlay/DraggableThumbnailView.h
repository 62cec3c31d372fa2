#pragma once

#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QDrag;

namespace vantorell {

// The card's preview, from which the capture is dragged into other applications as a file. A
// press that moves 4 points starts the drag; a press released before that is a click.
class DraggableThumbnailView : public QWidget {
    Q_OBJECT
public:
    static constexpr double dragThreshold = 4.0;
    static constexpr double dragImageWidth = 172.0;

    // Runs a prepared drag offering `actions` to its end and returns what the drop did. The runner
    // owns the drag: QDrag::exec hands it on to Qt, and a runner that does not run it deletes it.
    // The default runs the real drag; tests put in their own to look at the drag without a window
    // system.
    using DragRunner = std::function<Qt::DropAction(QDrag& drag, Qt::DropActions actions)>;

    explicit DraggableThumbnailView(QWidget* parent = nullptr);

    const std::optional<QImage>& previewImage() const { return previewImage_; }
    void setPreviewImage(std::optional<QImage> image);
    // No drag starts without a file.
    const std::optional<QUrl>& dragFileURL() const { return dragFileURL_; }
    void setDragFileURL(std::optional<QUrl> url) { dragFileURL_ = std::move(url); }
    // A recording's thumbnail: drawn and dragged like a screenshot.
    bool isVideo() const { return isVideo_; }
    void setVideo(bool video) { isVideo_ = video; }
    // The view draws inside a rounded rectangle of this radius; what lies outside shows through.
    void setCornerRadius(double radius);

    // A press released without a drag.
    std::function<void()> onSingleClick;
    // True when a drag starts, false when it ends, however it ends.
    std::function<void(bool)> onDragStateChanged;

    void setDragRunner(DragRunner runner) { dragRunner_ = std::move(runner); }
    bool isDragInFlight() const { return dragInFlight_; }

    // Where the current press began, in the view; nothing between presses.
    const std::optional<QPointF>& mouseDownLocation() const { return mouseDownLocation_; }
    bool didStartDrag() const { return didStartDrag_; }

    // 172 points wide and as high as the image's shape allows within 64...130; 111.8 without one.
    static QSizeF dragImageSize(const std::optional<QImage>& image);
    // The picture under the pointer while dragging, at `devicePixelRatio`.
    static QPixmap renderDragImage(const std::optional<QImage>& image, qreal devicePixelRatio);

signals:
    // After a drag has ended and the view is done with it; deleting the view is safe from here.
    void dragEnded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void startDrag();

    std::optional<QImage> previewImage_;
    std::optional<QUrl> dragFileURL_;
    bool isVideo_ = false;
    double cornerRadius_ = 0.0;
    std::optional<QPointF> mouseDownLocation_;
    bool didStartDrag_ = false;
    bool dragInFlight_ = false;
    DragRunner dragRunner_;
};

} // namespace vantorell
