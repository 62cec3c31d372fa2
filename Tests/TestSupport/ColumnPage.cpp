#include "ColumnPage.h"

#include <QFontMetrics>
#include <QPainter>

namespace vantorell::testing {

QStringList proseLines(qsizetype count, const QFont& font, int width, quint32& seed) {
    static const QStringList words =
        QStringLiteral(
            "the harbour morning light river market garden window letter station bridge winter summer "
            "people village country evening history season number question answer reason island "
            "mountain travel narrow little between across through before after under against always "
            "never often later early quiet simple public private general second third several "
            "company kitchen teacher student doctor farmer painter writer reader builder keeper "
            "opened closed walked looked carried brought turned waited followed noticed remembered "
            "and with from into over while until because although where which when that this")
            .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QFontMetrics metrics(font);
    QStringList lines;
    QString line;
    while (lines.size() < count) {
        seed = seed * 1103515245u + 12345u;
        const QString& word = words[qsizetype((seed >> 16) % quint32(words.size()))];
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (metrics.horizontalAdvance(longer) > width) {
            lines.append(line);
            line = word;
        } else {
            line = longer;
        }
    }
    return lines;
}

ColumnPage drawColumnPage(const ColumnLayout& layout) {
    ColumnPage page{QImage(layout.page, QImage::Format_RGB32), {}};
    page.image.fill(QColor(250, 249, 246));
    QPainter painter(&page.image);
    painter.setPen(QColor(40, 40, 40));
    QFont font(QStringLiteral("DejaVu Sans"));
    quint32 seed = 7;
    for (int column = 0; column < layout.columns; ++column) {
        const int left = 40 + column * layout.pitch;
        int baseline = 60;
        if (layout.headingSize > 0) {
            font.setPixelSize(layout.headingSize);
            font.setBold(true);
            painter.setFont(font);
            const QString heading = proseLines(1, font, layout.textWidth / 2, seed).front();
            painter.drawText(left, baseline, heading);
            page.lines.append(heading);
            baseline += 2 * layout.headingSize;
        }
        font.setPixelSize(layout.pixelSize);
        font.setBold(false);
        painter.setFont(font);
        const QStringList lines = proseLines(layout.linesPerColumn, font, layout.textWidth, seed);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            painter.drawText(left, baseline + int(i) * layout.lineStep, lines[i]);
        }
        page.lines += lines;
    }
    return page;
}

} // namespace vantorell::testing
