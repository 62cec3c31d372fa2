#pragma once

#include "VantorellCore/Export/ExportFormat.h"
#include "VantorellCore/Models/AnnotationDocumentSnapshot.h"
#include "VantorellCore/Models/AnnotationTool.h"
#include "VantorellCore/Models/ImagePoint.h"
#include "VantorellCore/Models/ImageRect.h"
#include "VantorellCore/Recognition/DetectedSensitiveRegion.h"
#include "VantorellCore/Sampling/ImageColorSampler.h"
#include "VantorellCore/Sampling/LoupeSample.h"
#include "VantorellCore/Sampling/SampledPixelColor.h"
#include "VantorellCore/Support/Scheduler.h"

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QFrame;
class QKeyEvent;
class QPropertyAnimation;

namespace vantorell {

class AnnotationEditorEngine;
class CanvasView;
class CanvasWorkspace;
class SidebarSlot;

// What leaves an annotator window. Each is called on the GUI thread from a user action, with a new
// full-resolution composite or the sampled pixel.
struct AnnotatorActions {
    std::function<void(const QImage&)> onCopyImage;
    // Returns whether the image was written.
    std::function<bool(const QImage&, ExportFormat)> onSaveImage;
    std::function<void(const QImage&)> onAskAI;
    std::function<void(const SampledPixelColor&)> onCopyColorHex;
    std::function<void()> onOpenHelp;
};

// The composite shown before a document change and the document it shows. A renderer may make the
// new composite from it, drawing again only what the change touched; it then names that part of
// the picture in `redrawn` (outside it the two composites are the same).
struct PreviousComposite {
    const QImage& image;
    const AnnotationDocumentSnapshot& document;
    std::optional<QRect> redrawn;
};

// Renders the document over the screenshot, from the previous composite when one is given (it may
// be null); throws when it cannot make the picture.
using CompositeRenderer = std::function<QImage(const QImage& baseImage, const AnnotationDocumentSnapshot&,
                                               PreviousComposite* previous)>;

// Finds the sensitive text of a screenshot off the GUI thread: boxes in its pixels, grown by
// `padding` on every side. Throws when recognition fails.
using SensitiveRegionDetector =
    std::function<QCoro::Task<QList<DetectedSensitiveRegion>>(QImage image, double padding)>;

// The interface state of one annotator window. Document geometry, the pending crop and the drag
// state are in pixels of the screenshot; the hover point is in canvas points.
struct AnnotatorViewState {
    // The latest composite; null while rendering fails, and the canvas then shows the screenshot.
    QImage renderedImage;
    bool showBeautifierPanel = false;
    std::optional<ImagePoint> dragStartImagePoint;
    std::optional<ImagePoint> dragCurrentImagePoint;
    QList<ImagePoint> dragFreehandPoints;
    std::optional<QUuid> movingAnnotationID;
    QSizeF movingDelta{0, 0};
    std::optional<ImageRect> pendingCropRect;
    std::optional<ImagePoint> pendingTextOrigin;
    QString draftText;
    bool copiedFlash = false;
    bool savedPNGFlash = false;
    bool savedJPGFlash = false;
    bool isAutoRedacting = false;
    std::optional<QString> autoRedactBanner;
    double spotlightDimOpacity = 0.56;
    std::optional<ImageColorSampler> colorSampler;
    std::optional<QPointF> hoverViewPoint;
    std::optional<LoupeSample> hoverLoupeSample;
};

// The content of one annotator window: the screenshot, its own editor engine and renderer, and the
// interface state around them. Every edit goes through the engine; each document change renders
// the whole composite again, and every export renders anew.
//
// Keys: Ctrl+Z, Ctrl+Shift+Z, Ctrl+C, Ctrl+S, Backspace or Delete, and Escape act on the window
// and win over the application menu's shortcuts inside it. A focused text field keeps its own
// editing keys (Backspace, Ctrl+Z, Ctrl+C...): it answers the shortcut check first.
class AnnotatorView : public QWidget {
    Q_OBJECT
public:
    static constexpr std::array<double, 4> strokePresets{2, 4, 6, 10};
    static constexpr Millis flashDuration{1200};
    static constexpr double canvasMargin = 24;
    static constexpr double sidebarWidth = 248;
    static constexpr Millis sidebarAnimationDuration{160};
    static constexpr double autoRedactPadding = 4;
    static constexpr Millis autoRedactBannerDuration{5000};

    AnnotatorView(QImage baseImage, std::unique_ptr<AnnotationEditorEngine> engine, AnnotatorActions actions,
                  CompositeRenderer renderer, Scheduler& scheduler, QWidget* parent = nullptr);
    ~AnnotatorView() override;

    // The application's renderer.
    static CompositeRenderer defaultRenderer();

    const QImage& baseImage() const { return baseImage_; }
    AnnotationEditorEngine& engine() const { return *engine_; }
    const AnnotatorViewState& state() const { return state_; }
    const AnnotatorActions& actions() const { return actions_; }
    CanvasView* canvas() const { return canvas_; }
    CanvasWorkspace* workspace() const { return workspace_; }
    // The AnnotatorToolbar, unless another was set.
    QWidget* toolbar() const { return toolbar_; }
    QWidget* beautifierSidebar() const { return sidebar_; }
    // Where the latest composite differs from the one before it, when the renderer said so: the
    // composites are named by their cache keys.
    struct CompositeChange {
        qint64 from = 0;
        qint64 to = 0;
        QRect area;
    };
    const std::optional<CompositeChange>& compositeChange() const { return compositeChange_; }
    // The composite, or the screenshot while there is none.
    const QImage& displayedImage() const;

    // Puts `toolbar` (owned from now on) above the canvas in place of the current one.
    void setToolbar(QWidget* toolbar);
    // Puts `sidebar` (owned from now on) at the right of the canvas in place of the current one,
    // shown with the beautifier panel.
    void setBeautifierSidebar(QWidget* sidebar);
    // Shows or hides the beautifier sidebar, sliding it in from the right edge or out to it.
    void setShowBeautifierPanel(bool show);
    // The toolbar's Beautify button: the sidebar the other way round.
    void toggleBeautifierPanel();

    // While a beautifier slider is held: the backdrop the canvas shows in place of the document's,
    // so that a drag becomes one edit when it ends. None shows the document's own.
    void setLiveBeautifier(const std::optional<BeautifierConfig>& config);
    const std::optional<BeautifierConfig>& liveBeautifier() const { return liveBeautifier_; }
    // The document as shown: the engine's, with the live backdrop while there is one.
    AnnotationDocumentSnapshot effectiveDocument() const;
    const BeautifierConfig& effectiveBeautifier() const;

    // Covers the screenshot's e-mail addresses, phone numbers, API keys and dollar figures with
    // pixelation in one undo step and reports the counts in the banner. Returns at once; the scan
    // runs off the GUI thread, one at a time, and its result is dropped when the window has gone.
    void runSmartAutoRedact();
    // The recogniser of the scan; the application's OCR unless a test hands in its own.
    void setSensitiveRegionDetector(SensitiveRegionDetector detector);

    // None when the renderer fails; the reason is not shown.
    std::optional<QImage> renderComposite() const;
    void copyComposite();
    void saveComposite(ExportFormat format);
    void askAIWithComposite();

    // The canvas gesture, in pixels of the screenshot: a press reports a change with current equal
    // to start, every move while pressed another change, the release the end.
    void dragChanged(const ImagePoint& start, const ImagePoint& current);
    void dragEnded(const ImagePoint& start, const ImagePoint& end);
    // The pointer over the canvas, in canvas points and in pixels of the screenshot.
    void hover(const QPointF& viewPoint, const ImagePoint& imagePoint);
    void hoverEnded();

    // The inline text editor and the crop bar.
    void setDraftText(const QString& text);
    // Adds the draft as a label at the text origin, when it holds more than blanks, and closes the
    // editor in every case.
    void commitPendingText();
    void cancelTextEditing();
    // Crops to the pending rectangle and goes back to the select tool.
    void applyPendingCrop();
    void cancelPendingCrop();
    void setSpotlightDimOpacity(double opacity);

public slots:
    // Edit > Copy of the menu bar while no text field has the focus: what Ctrl+C does here.
    void copy() { copyComposite(); }

signals:
    void stateChanged();
    // The live backdrop was set or dropped.
    void liveBeautifierChanged();
    void renderedImageChanged();
    // The toolbar's Auto-Redact button was pressed; the view runs the scan.
    void smartAutoRedactRequested();
    // The window was closed and may go.
    void closed();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    enum class Shortcut { undo, redo, copy, save, deleteSelection, escape };
    static std::optional<Shortcut> shortcutFor(const QKeyEvent& event);
    void perform(Shortcut shortcut);

    void appear();
    void documentChanged();
    void toolChanged();
    void flash(bool AnnotatorViewState::*flag);
    void changed() { emit stateChanged(); }
    QImage renderPreview();
    void schedulePreviewRender();
    void renderPreviewIfStale();
    static QCoro::Task<> scanForSensitiveText(QPointer<AnnotatorView> self, SensitiveRegionDetector detect,
                                              QImage image);
    void finishAutoRedact(const QList<DetectedSensitiveRegion>& regions);
    void failAutoRedact();
    void showAutoRedactBanner(const std::optional<QString>& banner);

    QImage baseImage_;
    std::unique_ptr<AnnotationEditorEngine> engine_;
    AnnotatorActions actions_;
    CompositeRenderer renderer_;
    Scheduler& scheduler_;
    AnnotatorViewState state_;
    AnnotationTool lastTool_;
    bool appeared_ = false;

    QBoxLayout* rootLayout_ = nullptr;
    QBoxLayout* bodyLayout_ = nullptr;
    QWidget* toolbar_ = nullptr;
    CanvasWorkspace* workspace_ = nullptr;
    CanvasView* canvas_ = nullptr;
    QFrame* sidebarDivider_ = nullptr;
    SidebarSlot* sidebarSlot_ = nullptr;
    QWidget* sidebar_ = nullptr;

    std::optional<BeautifierConfig> liveBeautifier_;
    // The document the shown composite was rendered from, so a deferred render can tell it is due.
    std::optional<AnnotationDocumentSnapshot> previewDocument_;
    std::optional<CompositeChange> compositeChange_;
    bool previewRenderPending_ = false;
    SensitiveRegionDetector detectSensitiveRegions_;
    ScheduledWork autoRedactBannerClear_;
};

} // namespace vantorell
