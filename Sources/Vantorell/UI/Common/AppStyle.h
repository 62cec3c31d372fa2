#pragma once

#include <QProxyStyle>

namespace vantorell {

// The look of every window: Qt's Fusion, drawn as it is. The arrows of an overflowing menu or tool
// bar are read straight from Qt's own PNG files: reading them the way Fusion does asks every image
// format plugin first, which loads them all (and the libraries they bring) when the first window
// with a menu bar is made.
class AppStyle : public QProxyStyle {
    Q_OBJECT

public:
    AppStyle();

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

} // namespace vantorell
