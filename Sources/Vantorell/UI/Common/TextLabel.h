#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QTextLayout>

#include <memory>
#include <optional>

namespace vantorell {

// A label of plain text that shapes its text once. A layout asks a wrapping label for its size
// hints and for its height at many widths (a card of a grid a dozen times and more in one pass),
// and QLabel lays the whole text out from scratch for every answer; this label keeps the shaped
// text and only breaks it into lines again. The sizes are QLabel's own, to the pixel, and it paints
// as QLabel does. Labels it cannot measure that way (rich or selectable text, tabs, indents,
// frames, buddies) are measured by QLabel.
//
// It can also sit on a capsule: a round-ended fill behind the text, as tags and badges show.
class TextLabel : public QLabel {
    Q_OBJECT
public:
    explicit TextLabel(const QString& text, QWidget* parent = nullptr);
    ~TextLabel() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

    // Paints a capsule of `fill` behind the text; an invalid colour paints none.
    void setCapsuleFill(const QColor& fill);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What the sizes depend on; they are worked out again when any of it changes.
    struct Inputs {
        QString text;
        QFont font;
        bool wordWrap = false;
        int margin = 0;
        QMargins contentsMargins;
        QSize minimumSize;
        int maximumWidth = 0;
        bool operator==(const Inputs&) const = default;
    };
    struct Hints {
        QSize size;
        QSize minimum;
    };

    bool measuresItself() const;
    Inputs currentInputs() const;
    // Brings the shaped text and the remembered answers up to date with `inputs`.
    void refresh(const Inputs& inputs) const;
    // QLabel's size of the label when it is `width` wide (-1: the width it would like).
    QSize sizeForWidth(int width) const;
    // The size of the text broken into lines no wider than `lineWidth`.
    QSize textSize(int lineWidth) const;

    QColor capsuleFill_;
    mutable std::optional<Inputs> inputs_;
    mutable std::unique_ptr<QTextLayout> layout_;
    mutable qreal leading_ = 0;
    mutable int averageCharWidth_ = 0;
    mutable int lineSpacing_ = 0;
    mutable std::optional<Hints> hints_;
    mutable int heightWidth_ = -1;
    mutable int heightForWidth_ = 0;
};

} // namespace vantorell
