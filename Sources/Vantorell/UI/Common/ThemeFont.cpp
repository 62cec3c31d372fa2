#include "Vantorell/UI/Common/ThemeFont.h"

#include <QGuiApplication>
#include <QMutex>
#include <QScreen>

#include <map>
#include <tuple>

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

QFont makeFont(double size, FontWeight weight, FontDesign design, double dpi) {
    QFont font;
    if (design == FontDesign::Monospaced) {
        font.setFamily(QStringLiteral("DejaVu Sans Mono"));
        font.setStyleHint(QFont::Monospace);
    } else {
        font.setFamily(QStringLiteral("DejaVu Sans"));
        font.setStyleHint(QFont::SansSerif);
    }
    font.setPointSizeF(size * 72.0 / dpi);
    font.setWeight(qtWeight(weight));
    return font;
}

} // namespace

// Fonts of one size, weight and design are handed out as copies of one QFont, so they share the
// resolved font (family match, glyph engine) rather than each copy looking it up again.
QFont themeFont(double size, FontWeight weight, FontDesign design) {
    using Key = std::tuple<double, int, int, double>;
    static QMutex mutex;
    static std::map<Key, QFont> fonts;
    const double dpi = logicalDpi();
    const Key key{size, int(weight), int(design), dpi};
    QMutexLocker lock(&mutex);
    auto found = fonts.find(key);
    if (found == fonts.end())
        found = fonts.emplace(key, makeFont(size, weight, design, dpi)).first;
    return found->second;
}

} // namespace vantorell
