#pragma once

#include <QColor>
#include <QWidget>

namespace vantorell {

// The application's mark at the head of a window: the viewfinder on a gold tile, optionally on a
// soft gold shadow.
class LogoTile : public QWidget {
    Q_OBJECT
public:
    struct Style {
        int side;
        double cornerRadius;
        double glyphSize;
        // Where the gold gradient starts, at the top-left corner; it ends in warm gold.
        QColor gradientStart;
        // Opacity of the warm gold shadow below the tile; none at 0.
        double shadowOpacity = 0.0;
        double shadowRadius = 0.0;
        double shadowDy = 0.0;
    };

    explicit LogoTile(const Style& style, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF tileRect() const;

    Style style_;
};

} // namespace vantorell
