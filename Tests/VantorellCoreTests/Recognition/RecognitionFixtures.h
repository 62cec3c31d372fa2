#pragma once

#include "VantorellCore/Recognition/RecognitionError.h"

#include <QCoro/QCoroTask>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QStringList>

#include <optional>
#include <string>
#include <variant>

namespace vantorell::testing {

// Pictures for the recognition tests, drawn at test time.
class TestPicture {
public:
    explicit TestPicture(QSize size, QColor background = Qt::white);

    // The font drawText uses; DejaVu Sans unless set.
    void setFontFamily(const QString& family) { family_ = family; }
    // Draws `lines` at `pixelSize`, the first baseline at `origin`.
    void drawText(const QStringList& lines, QPointF origin, int pixelSize, QColor color = Qt::black);
    // Draws a barcode of `zxingFormat` (a ZXing format name) holding `payload`.
    void drawBarcode(const std::string& zxingFormat, const QString& payload, QRect area);

    // The ink box of `lines[line]`'s characters [start, start + length) as drawn by drawText.
    QRectF glyphBox(qsizetype line, qsizetype start, qsizetype length) const;

    const QImage& image() const { return image_; }

private:
    QFont font(int pixelSize) const;

    QImage image_;
    QString family_ = QStringLiteral("DejaVu Sans");
    QStringList lines_;
    QPointF origin_;
    int pixelSize_ = 0;
};

double intersectionOverUnion(const QRectF& a, const QRectF& b);

// Awaits `task` in a nested event loop and hands back its value or its RecognitionError.
template <typename T> std::variant<T, RecognitionError> outcomeOf(QCoro::Task<T> task) {
    std::optional<std::variant<T, RecognitionError>> outcome;
    auto run = [](QCoro::Task<T> inner,
                  std::optional<std::variant<T, RecognitionError>>& slot) -> QCoro::Task<> {
        try {
            slot.emplace(co_await std::move(inner));
        } catch (const RecognitionError& error) {
            slot.emplace(error);
        }
    };
    QCoro::waitFor(run(std::move(task), outcome));
    return std::move(*outcome);
}

template <typename T> T valueOf(QCoro::Task<T> task) {
    auto outcome = outcomeOf(std::move(task));
    if (auto* error = std::get_if<RecognitionError>(&outcome)) {
        throw *error;
    }
    return std::get<T>(std::move(outcome));
}

} // namespace vantorell::testing
