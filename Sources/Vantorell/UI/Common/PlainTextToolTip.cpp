#include "Vantorell/UI/Common/PlainTextToolTip.h"

namespace vantorell {

QString plainTextToolTip(const QString& text) {
    if (text.isEmpty())
        return text;
    // Escaped inside rich text, with its spaces and line breaks kept as they are.
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace vantorell
