#include "Vantorell/UI/Common/ThemeFont.h"

#include <QGuiApplication>
#include <QScreen>

namespace vantorell {

namespace {

QFont::Weight qtWeight(FontWeight weight) {
    switch (weight) {
    case FontWeight::Regular:
        return QFont::Normal;
    case FontWeight::Medium:
        return QFont::Medium;
    case FontWeight::Semibold:
        return QFont::DemiBold;
    case FontWeight::Bold:
        return QFont::Bold;
    }
    return QFont::Normal;
}

double logicalDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 0.0;
    return dpi > 0.0 ? dpi : 96.0;
}

} // namespace

QFont themeFont(double size, FontWeight weight, FontDesign design) {
    QFont font;
    if (design == FontDesign::Monospaced) {
        font.setFamily(QStringLiteral("DejaVu Sans Mono"));
        font.setStyleHint(QFont::Monospace);
    } else {
        font.setFamily(QStringLiteral("DejaVu Sans"));
        font.setStyleHint(QFont::SansSerif);
    }
    font.setPointSizeF(size * 72.0 / logicalDpi());
    font.setWeight(qtWeight(weight));
    return font;
}

} // namespace vantorell
