#pragma once

#include <QColor>
#include <QWidget>

namespace vantorell {

// One line of plain text, cut with "…" when it does not fit: at the tail unless told otherwise
// (addresses and paths keep both ends when cut in the middle). The cut is redone at every width.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    ElidedLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    Qt::TextElideMode elideMode() const { return elideMode_; }
    void setElideMode(Qt::TextElideMode mode);
    // The text as drawn at the current width.
    QString displayedText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QString shownLine(const QString& text);

    QString text_;
    // What is measured and drawn of the text.
    QString line_;
    QColor colour_;
    Qt::TextElideMode elideMode_ = Qt::ElideRight;
};

} // namespace vantorell
