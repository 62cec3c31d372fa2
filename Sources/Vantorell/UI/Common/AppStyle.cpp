#include "Vantorell/UI/Common/AppStyle.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOption>

#include <initializer_list>

namespace vantorell {

namespace {

// The PNG files Fusion builds the icon from, one for each size, read as PNG without asking the
// image format plugins.
QIcon iconFromPNGFiles(const QString& stem, std::initializer_list<int> sizes) {
    QIcon icon;
    for (const int size : sizes) {
        QImageReader reader(
            QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1%2.png").arg(stem).arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

QIcon AppStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                             const QWidget* widget) const {
    switch (standardIcon) {
    case SP_ToolBarHorizontalExtensionButton: {
        const bool rightToLeft =
            option ? option->direction == Qt::RightToLeft : QGuiApplication::isRightToLeft();
        return iconFromPNGFiles(rightToLeft ? QStringLiteral("toolbar-ext-h-rtl-")
                                            : QStringLiteral("toolbar-ext-h-"),
                                {8, 16, 32});
    }
    case SP_ToolBarVerticalExtensionButton:
        return iconFromPNGFiles(QStringLiteral("toolbar-ext-v-"), {5, 10, 20});
    default:
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    }
}

} // namespace vantorell
