#pragma once

#include "VantorellCore/Models/ImagePoint.h"

#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLineEdit;

namespace vantorell {

class AnnotatorView;
class DaylightButton;

// Centre of the inline text editor for a text origin at `anchor` on a canvas of `container`: right
// of and just below the origin, at least 140 points from the left and right edges and 52 from the
// top and bottom, and more where the `card` is larger than 280 x 104, so that it stays whole on
// the canvas (the middle of a smaller canvas).
QPointF textEditorCenter(const QPointF& anchor, const QSizeF& container,
                         const QSizeF& card = QSizeF(280, 104));

// Where a text label is typed: the field, the pill toggle, Add and a cancel cross on a raised card
// ringed in gold. It keeps nothing: the text is the view's draft, the pill the engine's setting.
class InlineTextEditor : public QWidget {
    Q_OBJECT
public:
    // Room around the card for its shadow.
    static constexpr int shadowMargin = 16;

    explicit InlineTextEditor(AnnotatorView& view, QWidget* parent = nullptr);

    // Shows the view's draft and the engine's pill setting, centred at `centre`. The field takes
    // the keyboard focus when the editor opens or moves to another origin: typing would otherwise
    // go nowhere.
    void present(const QPointF& centre);
    // Hides the editor, handing the focus back to the window if the field had it.
    void dismiss();

    QLineEdit* field() const { return field_; }
    QAbstractButton* pillToggle() const { return pillToggle_; }
    DaylightButton* addButton() const { return add_; }
    QAbstractButton* cancelButton() const { return cancel_; }
    // The card without its shadow margin, in the editor's coordinates.
    QRectF cardRect() const;
    // The size the card takes with its contents as they are now.
    QSizeF cardSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AnnotatorView& view_;
    QLineEdit* field_;
    QAbstractButton* pillToggle_;
    DaylightButton* add_;
    QAbstractButton* cancel_;
    std::optional<ImagePoint> shownOrigin_;
};

} // namespace vantorell
