#pragma once

#include "VantorellCore/Models/AnnotationTool.h"

#include <QList>
#include <QWidget>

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
// the actions row drops titles to icons until it fits; each row gives no minimum to the window
// and is clipped at the trailing edge only when even that is not enough. It neither scrolls nor
// wraps.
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
    ToolOptionsRow* optionsRow() const { return options_; }

    QSize minimumSizeHint() const override;

private:
    QWidget* buildActionsRow();
    // Shows as many titles as `width` leaves room for; the row now needs `currentWidth`.
    void fitActionsRow(int width, int currentWidth);
    // An output button's width with its title (the longest it shows) or with its symbol alone.
    static int outputWidth(const DaylightButton& button, const QString& longestTitle, bool compact);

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
    ToolOptionsRow* options_ = nullptr;
    bool outputCompact_ = false;
};

} // namespace vantorell
