#include "Vantorell/UI/Annotator/AnnotatorPlaceholders.h"

#include "Vantorell/UI/Common/VantTheme.h"

namespace vantorell {

PlainBeautifierSidebar::PlainBeautifierSidebar(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, VantTheme::alabasterElevated());
    setPalette(palette);
}

} // namespace vantorell
