#include "Vantorell/UI/Annotator/AnnotatorToolbar.h"

#include "Vantorell/UI/Annotator/AnnotatorToolbarButtons.h"
#include "Vantorell/UI/Annotator/AnnotatorView.h"
#include "Vantorell/UI/Annotator/ToolOptionsRow.h"
#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/HairlineDivider.h"
#include "Vantorell/UI/Common/RoundedPanel.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "VantorellCore/Engine/AnnotationEditorEngine.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace vantorell {

namespace {

// Holds one row at the larger of its own width and the row's natural width, so a narrow window
// clips the row's end instead of squeezing its buttons.
class ClippedRow : public QWidget {
public:
    ClippedRow(QWidget* content, QWidget* parent) : QWidget(parent), content_(content) {
        content_->setParent(this);
        // The content's natural size changes as sections come and go.
        content_->installEventFilter(this);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    QWidget* content() const { return content_; }
    QSize sizeHint() const override { return content_->sizeHint(); }
    QSize minimumSizeHint() const override { return QSize(0, content_->minimumSizeHint().height()); }

    // Told the width the row gets before its content is placed, so it can make itself fit.
    std::function<void(int)> willPlace;

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    bool event(QEvent* event) override {
        // A control deep in the row that changes its size asks here, the row having no layout.
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place();
        }
        return QWidget::event(event);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == content_ && event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place();
        }
        return false;
    }

private:
    void place() {
        if (willPlace)
            willPlace(width());
        content_->setGeometry(0, 0, std::max(width(), content_->minimumSizeHint().width()), height());
    }

    QWidget* content_;
};

// Relabels only on a change: each relabel asks the row for a new layout. A compact button shows
// its symbol alone and keeps its title as tooltip and accessible name.
void showLabel(DaylightButton& button, const QString& label, const QString& symbol, bool compact = false) {
    const QString shown = compact ? QString() : label;
    if (button.label() != shown)
        button.setLabel(shown);
    if (button.accessibleName() != label)
        button.setAccessibleName(label);
    button.setToolTip(compact ? label : QString());
    if (button.symbol() != symbol)
        button.setSymbol(symbol);
}

AnnotatorFeatureButton::Look plainFeature(const QString& symbol, const QString& title, double padding) {
    return {symbol,
            title,
            padding,
            VantTheme::inkPrimary(),
            VantTheme::alabasterElevated(),
            VantTheme::hairlineBorder(),
            false};
}

} // namespace

AnnotatorToolbar::AnnotatorToolbar(AnnotatorView& view, QWidget* parent) : QWidget(parent), view_(view) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, VantTheme::alabasterSurface());
    setPalette(palette);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* actions = new ClippedRow(buildActionsRow(), this);
    actions->willPlace = [this, content = actions->content()](int width) {
        fitActionsRow(width, content->minimumSizeHint().width());
    };
    layout->addWidget(actions);
    options_ = new ToolOptionsRow(view, nullptr);
    layout->addWidget(new ClippedRow(options_, this));

    AnnotationEditorEngine& engine = view.engine();
    connect(&engine, &AnnotationEditorEngine::selectedToolChanged, this, &AnnotatorToolbar::refresh);
    connect(&engine, &AnnotationEditorEngine::undoStackChanged, this, &AnnotatorToolbar::refresh);
    connect(&engine, &AnnotationEditorEngine::redoStackChanged, this, &AnnotatorToolbar::refresh);
    connect(&engine, &AnnotationEditorEngine::selectedAnnotationIDChanged, this, &AnnotatorToolbar::refresh);
    connect(&engine, &AnnotationEditorEngine::currentChanged, this, &AnnotatorToolbar::refresh);
    connect(&view, &AnnotatorView::stateChanged, this, &AnnotatorToolbar::refresh);
    refresh();
}

QSize AnnotatorToolbar::minimumSizeHint() const {
    return QSize(0, QWidget::minimumSizeHint().height());
}

std::vector<AnnotatorToolbar::Trailing> AnnotatorToolbar::trailingActions() const {
    // From the row's end: these are the first to move into the overflow menu.
    return {{help_, 6},      {saveJPG_, 6},      {savePNG_, 6},    {copy_, 6},
            {beautify_, 10}, {extractJSON_, 10}, {autoRedact_, 10}};
}

int AnnotatorToolbar::widthAt(const QAbstractButton* control, int level) const {
    if (auto* feature = qobject_cast<const AnnotatorFeatureButton*>(control))
        return level >= 1 ? feature->compactWidth() : feature->fullWidth();
    // Measured with the longer of each title's two forms, so that a success caption never changes
    // what fits.
    if (control == copy_)
        return copy_->widthFor(level >= 2 ? QString() : QStringLiteral("Copy Image"));
    if (control == savePNG_)
        return savePNG_->widthFor(level >= 2 ? QString() : QStringLiteral("Saved PNG"));
    if (control == saveJPG_)
        return saveJPG_->widthFor(QStringLiteral("Saved JPG"));
    return control->sizeHint().width();
}

void AnnotatorToolbar::fitActionsRow(int width, int currentWidth) {
    // Where the row is narrower than it wants, titles give way in a fixed order until it fits: the
    // one-click features' first, then those of Copy Image and Save PNG, then the tools' captions.
    // Every button keeps a tooltip that names it. When that is not enough, the last actions move
    // into an overflow menu at the row's end, Help first.
    const std::vector<Trailing> trailing = trailingActions();
    const int overflowRoom = overflow_->sizeHint().width() + 6;
    int fixed = currentWidth - (overflow_->isVisibleTo(overflow_->parentWidget()) ? overflowRoom : 0);
    for (const Trailing& item : trailing)
        if (item.control->isVisibleTo(item.control->parentWidget()))
            fixed -= item.control->sizeHint().width() + item.spacing;
    for (AnnotatorToolButton* button : std::as_const(tools_))
        fixed -= button->sizeHint().width();
    const auto needed = [&](int level, std::size_t overflowing) {
        int total = fixed + (overflowing > 0 ? overflowRoom : 0);
        for (std::size_t index = overflowing; index < trailing.size(); ++index)
            total += widthAt(trailing[index].control, level) + trailing[index].spacing;
        for (AnnotatorToolButton* button : std::as_const(tools_))
            total += level >= 3 ? AnnotatorToolButton::compactWidth() : button->fullWidth();
        return total;
    };
    int level = 0;
    while (level < 3 && needed(level, 0) > width)
        ++level;
    std::size_t overflowing = 0;
    while (overflowing < trailing.size() && needed(level, overflowing) > width)
        ++overflowing;

    for (AnnotatorFeatureButton* button : {autoRedact_, extractJSON_, beautify_})
        button->setCompact(level >= 1);
    if (outputCompact_ != (level >= 2)) {
        outputCompact_ = level >= 2;
        refresh();
    }
    for (AnnotatorToolButton* button : std::as_const(tools_))
        button->setCompact(level >= 3);
    for (std::size_t index = 0; index < trailing.size(); ++index)
        trailing[index].control->setVisible(index >= overflowing);
    overflow_->setVisible(overflowing > 0);
}

void AnnotatorToolbar::showOverflowMenu() {
    // The moved actions in the row's order, each doing what its button does.
    overflowMenu_->clear();
    std::vector<Trailing> trailing = trailingActions();
    std::reverse(trailing.begin(), trailing.end());
    for (const Trailing& item : trailing) {
        if (item.control->isVisibleTo(item.control->parentWidget()))
            continue;
        QAction* action = overflowMenu_->addAction(item.control->accessibleName());
        action->setEnabled(item.control->isEnabled());
        connect(action, &QAction::triggered, item.control, &QAbstractButton::click);
    }
    overflowMenu_->popup(overflow_->mapToGlobal(QPoint(0, overflow_->height())));
}

QWidget* AnnotatorToolbar::buildActionsRow() {
    AnnotationEditorEngine& engine = view_.engine();
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 9, 14, 9);
    layout->setSpacing(10);

    // The tool buttons sit on a rounded warm-stone tray.
    auto* tray = new RoundedPanel(9, VantTheme::warmStoneCanvas(), Qt::transparent, 0.0, row);
    auto* trayLayout = new QHBoxLayout(tray);
    trayLayout->setContentsMargins(3, 3, 3, 3);
    trayLayout->setSpacing(3);
    for (const AnnotationTool tool : EnumCases<AnnotationTool>::all) {
        auto* button = new AnnotatorToolButton(tool, tray);
        connect(button, &QAbstractButton::clicked, this, [this, &engine, tool] {
            engine.setSelectedTool(tool);
            refresh();
        });
        tools_.append(button);
        trayLayout->addWidget(button);
    }
    layout->addWidget(tray);
    layout->addWidget(hairlineDivider(Qt::Vertical, row, 22));

    auto* history = new QWidget(row);
    auto* historyLayout = new QHBoxLayout(history);
    historyLayout->setContentsMargins(0, 0, 0, 0);
    historyLayout->setSpacing(4);
    undo_ = new AnnotatorIconButton(QStringLiteral("arrow.uturn.backward"), QStringLiteral("Undo (Ctrl+Z)"),
                                    history);
    redo_ = new AnnotatorIconButton(QStringLiteral("arrow.uturn.forward"),
                                    QStringLiteral("Redo (Ctrl+Shift+Z)"), history);
    delete_ = new AnnotatorIconButton(QStringLiteral("trash"), QStringLiteral("Delete Selected (Backspace)"),
                                      history);
    connect(undo_, &QAbstractButton::clicked, &engine, [&engine] { engine.undo(); });
    connect(redo_, &QAbstractButton::clicked, &engine, [&engine] { engine.redo(); });
    connect(delete_, &QAbstractButton::clicked, &engine, &AnnotationEditorEngine::deleteSelectedAnnotation);
    historyLayout->addWidget(undo_);
    historyLayout->addWidget(redo_);
    historyLayout->addWidget(delete_);
    layout->addWidget(history);

    layout->addSpacing(8 - layout->spacing());
    layout->addStretch(1);

    autoRedact_ = new AnnotatorFeatureButton(
        plainFeature(QStringLiteral("wand.and.stars"), QStringLiteral("Auto-Redact"), 10),
        QStringLiteral("1-Click Smart Auto-Redact emails, phone numbers, API "
                       "keys, and dollar figures"),
        row);
    connect(autoRedact_, &QAbstractButton::clicked, &view_, &AnnotatorView::smartAutoRedactRequested);
    layout->addWidget(autoRedact_);

    extractJSON_ = new AnnotatorFeatureButton(
        plainFeature(QStringLiteral("sparkles"), QStringLiteral("Extract JSON"), 9),
        QStringLiteral("Extract Structured JSON (Cloud) & Vision AI"), row);
    connect(extractJSON_, &QAbstractButton::clicked, &view_, &AnnotatorView::askAIWithComposite);
    layout->addWidget(extractJSON_);

    beautify_ = new AnnotatorFeatureButton(
        plainFeature(QStringLiteral("sparkles.rectangle.stack"), QStringLiteral("Beautify"), 10), QString(),
        row);
    connect(beautify_, &QAbstractButton::clicked, &view_, &AnnotatorView::toggleBeautifierPanel);
    layout->addWidget(beautify_);
    layout->addWidget(hairlineDivider(Qt::Vertical, row, 22));

    auto* output = new QWidget(row);
    auto* outputLayout = new QHBoxLayout(output);
    outputLayout->setContentsMargins(0, 0, 0, 0);
    outputLayout->setSpacing(6);
    copy_ = new DaylightButton(DaylightButton::Kind::Primary, QStringLiteral("Copy Image"), output);
    savePNG_ = new DaylightButton(DaylightButton::Kind::Secondary, QStringLiteral("Save PNG"), output);
    saveJPG_ = new DaylightButton(DaylightButton::Kind::Secondary, QStringLiteral("Save JPG"), output);
    help_ = new AnnotatorIconButton(QStringLiteral("questionmark.circle"),
                                    QStringLiteral("Vantorell Quick-Start & Features Guide"), output);
    connect(copy_, &QAbstractButton::clicked, &view_, &AnnotatorView::copyComposite);
    connect(savePNG_, &QAbstractButton::clicked, &view_, [this] { view_.saveComposite(ExportFormat::png); });
    connect(saveJPG_, &QAbstractButton::clicked, &view_, [this] { view_.saveComposite(ExportFormat::jpg); });
    connect(help_, &QAbstractButton::clicked, &view_, [this] {
        if (view_.actions().onOpenHelp)
            view_.actions().onOpenHelp();
    });
    overflow_ =
        new AnnotatorIconButton(QStringLiteral("ellipsis.circle"), QStringLiteral("More Actions"), output);
    overflow_->hide();
    overflowMenu_ = new QMenu(overflow_);
    connect(overflow_, &QAbstractButton::clicked, this, &AnnotatorToolbar::showOverflowMenu);
    outputLayout->addWidget(copy_);
    outputLayout->addWidget(savePNG_);
    outputLayout->addWidget(saveJPG_);
    outputLayout->addWidget(help_);
    outputLayout->addWidget(overflow_);
    layout->addWidget(output);
    return row;
}

AnnotatorToolButton* AnnotatorToolbar::toolButton(AnnotationTool tool) const {
    for (AnnotatorToolButton* button : tools_)
        if (button->tool() == tool)
            return button;
    return nullptr;
}

void AnnotatorToolbar::refresh() {
    const AnnotationEditorEngine& engine = view_.engine();
    const AnnotatorViewState& state = view_.state();
    for (AnnotatorToolButton* button : std::as_const(tools_))
        button->setChecked(button->tool() == engine.selectedTool());
    undo_->setEnabled(engine.canUndo());
    redo_->setEnabled(engine.canRedo());
    delete_->setVisible(engine.selectedAnnotationID().has_value());

    AnnotatorFeatureButton::Look redact =
        plainFeature(QStringLiteral("wand.and.stars"), QStringLiteral("Auto-Redact"), 10);
    redact.stroke = VantTheme::warmGold();
    redact.stroke.setAlphaF(0.75f);
    if (state.isAutoRedacting) {
        redact.title = QStringLiteral("Scanning…");
        redact.busy = true;
    }
    autoRedact_->setLook(redact);
    autoRedact_->setEnabled(!state.isAutoRedacting);

    AnnotatorFeatureButton::Look beautify =
        plainFeature(QStringLiteral("sparkles.rectangle.stack"), QStringLiteral("Beautify"), 10);
    if (state.showBeautifierPanel || engine.beautifier().isEnabled) {
        beautify.foreground = VantTheme::warmGoldDeep();
        beautify.fill = VantTheme::warmGoldSoft();
        beautify.stroke = VantTheme::warmGold();
    }
    beautify_->setLook(beautify);

    showLabel(*copy_, state.copiedFlash ? QStringLiteral("Copied") : QStringLiteral("Copy Image"),
              state.copiedFlash ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"), outputCompact_);
    showLabel(*savePNG_, state.savedPNGFlash ? QStringLiteral("Saved PNG") : QStringLiteral("Save PNG"),
              state.savedPNGFlash ? QStringLiteral("checkmark") : QStringLiteral("square.and.arrow.down"),
              outputCompact_);
    showLabel(*saveJPG_, state.savedJPGFlash ? QStringLiteral("Saved JPG") : QStringLiteral("Save JPG"), {});
}

} // namespace vantorell
