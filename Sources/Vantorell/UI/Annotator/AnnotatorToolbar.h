#pragma once

#include "VantorellCore/Models/AnnotationTool.h"

#include <QList>
#include <QMenu>
#include <QWidget>

#include <vector>

namespace vantorell {

class AnnotatorFeatureButton;
class AnnotatorIconButton;
class AnnotatorToolButton;
class AnnotatorView;
class DaylightButton;
class ToolOptionsRow;

// The annotator's toolbar: the tools-and-actions row over the tool options row. Every look is
// derived from the engine and the view whenever either announces a change; nothing is stored.
//
// The rows are as wide as their content wants, which is more than the window's smallest width:
// the actions row drops titles to icons and then moves its last actions into an overflow menu
// until it fits; each row gives no minimum to the window. It neither scrolls nor wraps.
class AnnotatorToolbar : public QWidget {
    Q_OBJECT
public:
    explicit AnnotatorToolbar(AnnotatorView& view, QWidget* parent = nullptr);

    void refresh();

    AnnotatorToolButton* toolButton(AnnotationTool tool) const;
    AnnotatorIconButton* undoButton() const { return undo_; }
    AnnotatorIconButton* redoButton() const { return redo_; }
    AnnotatorIconButton* deleteButton() const { return delete_; }
    AnnotatorFeatureButton* autoRedactButton() const { return autoRedact_; }
    AnnotatorFeatureButton* extractJSONButton() const { return extractJSON_; }
    AnnotatorFeatureButton* beautifyButton() const { return beautify_; }
    DaylightButton* copyButton() const { return copy_; }
    DaylightButton* savePNGButton() const { return savePNG_; }
    DaylightButton* saveJPGButton() const { return saveJPG_; }
    AnnotatorIconButton* helpButton() const { return help_; }
    // Shown only when the row cannot hold every action; its menu holds the ones left out.
    AnnotatorIconButton* overflowButton() const { return overflow_; }
    QMenu* overflowMenu() const { return overflowMenu_; }
    ToolOptionsRow* optionsRow() const { return options_; }

    QSize minimumSizeHint() const override;

private:
    QWidget* buildActionsRow();
    // One of the actions at the row's end, and the spacing before it.
    struct Trailing {
        QAbstractButton* control;
        int spacing;
    };
    std::vector<Trailing> trailingActions() const;
    // The width `control` takes at a level of compaction (0: every title, 3: icons only).
    int widthAt(const QAbstractButton* control, int level) const;
    // Shows as many titles and actions as `width` leaves room for; the row now needs `currentWidth`.
    void fitActionsRow(int width, int currentWidth);
    void showOverflowMenu();

    AnnotatorView& view_;
    QList<AnnotatorToolButton*> tools_;
    AnnotatorIconButton* undo_ = nullptr;
    AnnotatorIconButton* redo_ = nullptr;
    AnnotatorIconButton* delete_ = nullptr;
    AnnotatorFeatureButton* autoRedact_ = nullptr;
    AnnotatorFeatureButton* extractJSON_ = nullptr;
    AnnotatorFeatureButton* beautify_ = nullptr;
    DaylightButton* copy_ = nullptr;
    DaylightButton* savePNG_ = nullptr;
    DaylightButton* saveJPG_ = nullptr;
    AnnotatorIconButton* help_ = nullptr;
    AnnotatorIconButton* overflow_ = nullptr;
    QMenu* overflowMenu_ = nullptr;
    ToolOptionsRow* options_ = nullptr;
    bool outputCompact_ = false;
};

} // namespace vantorell
