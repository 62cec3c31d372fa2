#include "Vantorell/UI/Annotator/AnnotatorView.h"

#include "Vantorell/UI/Annotator/AnnotatorToolbar.h"
#include "Vantorell/UI/Annotator/BeautifierSidebar.h"
#include "Vantorell/UI/Annotator/CanvasView.h"
#include "Vantorell/UI/Annotator/CanvasWorkspace.h"
#include "Vantorell/UI/Annotator/SidebarSlot.h"
#include "Vantorell/UI/Common/HairlineDivider.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "VantorellCore/Engine/AnnotationEditorEngine.h"
#include "VantorellCore/Rendering/AnnotationRenderer.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QPointer>
#include <QPropertyAnimation>

#include <utility>

namespace vantorell {

AnnotatorView::AnnotatorView(QImage baseImage, std::unique_ptr<AnnotationEditorEngine> engine,
                             AnnotatorActions actions, CompositeRenderer renderer, Scheduler& scheduler,
                             QWidget* parent)
    : QWidget(parent), baseImage_(std::move(baseImage)), engine_(std::move(engine)),
      actions_(std::move(actions)), renderer_(std::move(renderer)), scheduler_(scheduler),
      lastTool_(engine_->selectedTool()) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, VantTheme::alabasterSurface());
    setPalette(palette);
    // Keys reach the window even when no control holds the focus.
    setFocusPolicy(Qt::ClickFocus);

    rootLayout_ = new QVBoxLayout(this);
    rootLayout_->setContentsMargins(0, 0, 0, 0);
    rootLayout_->setSpacing(0);
    toolbar_ = new AnnotatorToolbar(*this, this);
    rootLayout_->addWidget(toolbar_);
    rootLayout_->addWidget(hairlineDivider(Qt::Horizontal, this));
    bodyLayout_ = new QHBoxLayout();
    bodyLayout_->setSpacing(0);
    rootLayout_->addLayout(bodyLayout_, 1);
    workspace_ = new CanvasWorkspace(*this, this);
    canvas_ = workspace_->canvas();
    bodyLayout_->addWidget(workspace_, 1);
    sidebarDivider_ = hairlineDivider(Qt::Vertical, this);
    bodyLayout_->addWidget(sidebarDivider_);
    sidebarSlot_ = new SidebarSlot(int(sidebarWidth), sidebarDivider_, this);
    bodyLayout_->addWidget(sidebarSlot_);
    sidebar_ = new BeautifierSidebar(*this);
    sidebarSlot_->setContent(sidebar_);
    connect(this, &AnnotatorView::smartAutoRedactRequested, this, &AnnotatorView::runSmartAutoRedact);

    connect(engine_.get(), &AnnotationEditorEngine::currentChanged, this, &AnnotatorView::documentChanged);
    connect(engine_.get(), &AnnotationEditorEngine::selectedToolChanged, this, &AnnotatorView::toolChanged);
}

AnnotatorView::~AnnotatorView() = default;

CompositeRenderer AnnotatorView::defaultRenderer() {
    // The composite before the previous one, once nothing else holds it, takes the next change:
    // it differs from the previous composite only where that one was drawn again, so only that
    // part is copied, not the whole picture.
    struct Spare {
        QImage image;
        qint64 nextKey = 0; // the composite made from it
        QRect differs;      // where that composite differs from it
    };
    return [renderer = std::make_shared<AnnotationRenderer>(), spare = std::make_shared<Spare>()](
               const QImage& base, const AnnotationDocumentSnapshot& snapshot, PreviousComposite* previous) {
        if (!previous)
            return renderer->render(base, snapshot);
        Spare kept = std::exchange(*spare, Spare{});
        const bool fits = kept.nextKey == previous->image.cacheKey();
        QRect redrawn;
        if (std::optional<QImage> image = renderer->renderChange(
                base, snapshot, previous->image, previous->document, redrawn,
                fits ? std::move(kept.image) : QImage(), fits ? kept.differs : QRect())) {
            previous->redrawn = redrawn;
            *spare = Spare{previous->image, image->cacheKey(), redrawn};
            return std::move(*image);
        }
        return renderer->render(base, snapshot);
    };
}

const QImage& AnnotatorView::displayedImage() const {
    return state_.renderedImage.isNull() ? baseImage_ : state_.renderedImage;
}

void AnnotatorView::setToolbar(QWidget* toolbar) {
    rootLayout_->replaceWidget(toolbar_, toolbar);
    delete toolbar_;
    toolbar_ = toolbar;
}

void AnnotatorView::setBeautifierSidebar(QWidget* sidebar) {
    sidebarSlot_->setContent(sidebar);
    sidebar_ = sidebar;
}

void AnnotatorView::toggleBeautifierPanel() {
    setShowBeautifierPanel(!state_.showBeautifierPanel);
}

std::optional<QImage> AnnotatorView::renderComposite() const {
    try {
        QImage image = renderer_(baseImage_, engine_->current(), nullptr);
        if (image.isNull())
            return std::nullopt;
        return image;
    } catch (...) {
        return std::nullopt;
    }
}

void AnnotatorView::copyComposite() {
    const std::optional<QImage> image = renderComposite();
    if (!image)
        return;
    if (actions_.onCopyImage)
        actions_.onCopyImage(*image);
    flash(&AnnotatorViewState::copiedFlash);
}

void AnnotatorView::saveComposite(ExportFormat format) {
    const std::optional<QImage> image = renderComposite();
    if (!image)
        return;
    // A save that failed is told by the host; the saved look would contradict it.
    if (!actions_.onSaveImage || !actions_.onSaveImage(*image, format))
        return;
    flash(format == ExportFormat::png ? &AnnotatorViewState::savedPNGFlash
                                      : &AnnotatorViewState::savedJPGFlash);
}

void AnnotatorView::askAIWithComposite() {
    const std::optional<QImage> image = renderComposite();
    if (image && actions_.onAskAI)
        actions_.onAskAI(*image);
}

void AnnotatorView::flash(bool AnnotatorViewState::*flag) {
    state_.*flag = true;
    changed();
    // Each export schedules its own reset and none is cancelled: the first reset also ends the
    // look that a later export of the same kind turned on.
    scheduler_.after(flashDuration, [self = QPointer<AnnotatorView>(this), flag] {
        if (!self)
            return;
        self->state_.*flag = false;
        self->changed();
    });
}

void AnnotatorView::appear() {
    state_.colorSampler = ImageColorSampler::create(baseImage_);
    state_.renderedImage = renderPreview();
    emit renderedImageChanged();
    changed();
}

void AnnotatorView::documentChanged() {
    if (!appeared_)
        return;
    state_.renderedImage = renderPreview();
    emit renderedImageChanged();
    changed();
}

void AnnotatorView::toolChanged() {
    const AnnotationTool tool = engine_->selectedTool();
    // The engine announces every assignment; choosing the same tool again is no change.
    if (tool == lastTool_)
        return;
    lastTool_ = tool;
    if (tool != AnnotationTool::crop)
        state_.pendingCropRect.reset();
    if (tool != AnnotationTool::text) {
        state_.pendingTextOrigin.reset();
        state_.draftText.clear();
    }
    if (tool != AnnotationTool::eyedropper) {
        state_.hoverViewPoint.reset();
        state_.hoverLoupeSample.reset();
    }
    changed();
}

std::optional<AnnotatorView::Shortcut> AnnotatorView::shortcutFor(const QKeyEvent& event) {
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    switch (event.key()) {
    case Qt::Key_Z:
        if (modifiers == Qt::ControlModifier)
            return Shortcut::undo;
        if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
            return Shortcut::redo;
        return std::nullopt;
    case Qt::Key_C:
        return modifiers == Qt::ControlModifier ? std::optional(Shortcut::copy) : std::nullopt;
    case Qt::Key_S:
        return modifiers == Qt::ControlModifier ? std::optional(Shortcut::save) : std::nullopt;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return modifiers == Qt::NoModifier ? std::optional(Shortcut::deleteSelection) : std::nullopt;
    case Qt::Key_Escape:
        return modifiers == Qt::NoModifier ? std::optional(Shortcut::escape) : std::nullopt;
    default:
        return std::nullopt;
    }
}

void AnnotatorView::perform(Shortcut shortcut) {
    switch (shortcut) {
    case Shortcut::undo:
        engine_->undo();
        break;
    case Shortcut::redo:
        engine_->redo();
        break;
    case Shortcut::copy:
        copyComposite();
        break;
    case Shortcut::save:
        saveComposite(ExportFormat::png);
        break;
    case Shortcut::deleteSelection:
        engine_->deleteSelectedAnnotation();
        break;
    case Shortcut::escape:
        state_.pendingCropRect.reset();
        state_.pendingTextOrigin.reset();
        engine_->setSelectedAnnotationID(std::nullopt);
        changed();
        break;
    }
}

bool AnnotatorView::event(QEvent* event) {
    // Claiming the key here, after the focused control has declined it, keeps the application
    // menu's shortcut for the same key from running (or from making both ambiguous).
    if (event->type() == QEvent::ShortcutOverride && shortcutFor(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void AnnotatorView::keyPressEvent(QKeyEvent* event) {
    if (const std::optional<Shortcut> shortcut = shortcutFor(*event)) {
        perform(*shortcut);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AnnotatorView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (appeared_)
        return;
    appeared_ = true;
    appear();
}

void AnnotatorView::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}

} // namespace vantorell
