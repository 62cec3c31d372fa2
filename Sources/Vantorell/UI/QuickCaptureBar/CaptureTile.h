#pragma once

#include <QAbstractButton>

namespace vantorell {

// One tile of the quick-capture bar: a symbol over a one-line title on a rounded plate whose
// colours follow the tile's look. Tiles are 74 x 54, wider where a title needs more room: a
// title is always shown whole.
class CaptureTile : public QAbstractButton {
    Q_OBJECT
public:
    // In order of precedence when several flags are set.
    enum class Look { Danger, Primary, Highlighted, Plain };

    CaptureTile(const QString& title, const QString& symbol, bool isPrimary, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    const QString& symbol() const { return symbol_; }
    void setTitle(const QString& title);
    // Titles the tile may show later; it is made wide enough for the widest at once, so that the
    // bar does not change width when the title changes.
    void setReservedTitles(const QStringList& titles);
    // The title as painted at the tile's width.
    QString shownTitle() const;
    void setSymbol(const QString& symbol);
    void setDanger(bool isDanger);
    void setHighlighted(bool isHighlighted);
    Look look() const;

    static constexpr int minimumWidth = 74;
    static constexpr int tileHeight = 54;
    // Room between a title and the tile's sides.
    static constexpr int titleInset = 5;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateWidth();
    QRect titleRect() const;

    QString title_;
    QStringList reservedTitles_;
    QString symbol_;
    bool isPrimary_;
    bool isDanger_ = false;
    bool isHighlighted_ = false;
};

} // namespace vantorell
