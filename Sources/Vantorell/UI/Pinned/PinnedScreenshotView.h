#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <vector>

namespace vantorell {

namespace platform {
class CompositorWatch;
} // namespace platform

class PinPillButton;

// The content of a pinned panel: the image at aspect fit with rounded corners, and while the
// pointer is over it a pill of four buttons: Copy, Annotate, Toggle Opacity and Unpin.
class PinnedScreenshotView : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onCopy;
        std::function<void()> onAnnotate;
        // Receives the new dimmed state.
        std::function<void(bool)> onToggleOpacity;
        std::function<void()> onClose;
    };

    // `compositor` says whether the window can be shown dimmed.
    PinnedScreenshotView(QImage image, Actions actions, const platform::CompositorWatch& compositor,
                         QWidget* parent = nullptr);

    const QImage& image() const { return image_; }
    bool isHovered() const { return isHovered_; }
    bool isDimmed() const { return isDimmed_; }
    // Said at the opacity button when it is pressed while no compositing manager runs.
    static QString opacityNeedsCompositorText();
    // The pill, shown while hovered.
    QWidget* pill() const { return pill_; }
    // Copy, Annotate, Toggle Opacity, Unpin.
    const std::vector<PinPillButton*>& pillButtons() const { return buttons_; }
    // Where the image is drawn: the view at the image's aspect ratio, centred.
    QRectF imageRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);
    void toggleOpacity();

    QImage image_;
    Actions actions_;
    const platform::CompositorWatch& compositor_;
    bool isHovered_ = false;
    bool isDimmed_ = false;
    QWidget* pill_;
    std::vector<PinPillButton*> buttons_;
};

} // namespace vantorell
