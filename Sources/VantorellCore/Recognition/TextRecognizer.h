#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

namespace vantorell {

// Where the recogniser finds its language data and which language it reads.
struct TextRecognitionSettings {
    // Folder holding <language>.traineddata; empty means the system's own data folder.
    QString dataPath;
    QString language = QStringLiteral("eng");
};

// One recognised character with its UTF-16 range in the line's text and its box in image pixels.
struct RecognizedSymbol {
    qsizetype start = 0;
    qsizetype end = 0;
    QRectF box;
};

// One recognised line: its text (without the line break), its box and its characters' boxes,
// all boxes in pixels of the image that was given, origin at the top left.
struct RecognizedLine {
    QString text;
    QRectF box;
    QList<RecognizedSymbol> symbols;

    // The union of the boxes of the characters overlapping [start, end); none when no character
    // with a known box lies in the range.
    std::optional<QRectF> boxOfRange(qsizetype start, qsizetype end) const;
};

// Tesseract behind a small synchronous interface. Engines are kept alive between calls (starting
// one costs a few hundred milliseconds), one per concurrent call and data folder, language and
// dictionary setting, so calls from the thread pool never share an engine and never re-initialise
// one, also after the pool's threads have ended.
//
// The part of a page, columns [left, left + width) of rows [top, top + height), that is read on its
// own.
struct TextBand {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    bool operator==(const TextBand&) const = default;
};

namespace TextRecognizer {

// Lines in reading order: the page is cut into bands (see textBands), which are read on the thread
// pool's threads, each with its own engine, and joined in the bands' order; within a band the lines
// come in the recogniser's order.
// `languageCorrection` turns the dictionaries on. Throws RecognitionError when the language data cannot be
// loaded or recognition fails.
QList<RecognizedLine> recognize(const QImage& image, const TextRecognitionSettings& settings,
                                bool languageCorrection);

// The image the recogniser works on: opaque, 8-bit grey, transparent parts shown over white.
QImage grayscaleForRecognition(const QImage& image);

// `gray` cut into bands that cover it with neither gap nor overlap, in reading order. Where columns
// of text (or a sidebar beside a page) run side by side, the rows they share are parted into column
// blocks at the middle of the gutters between them, and the bands of one block come before those of
// the block to its right. Fixed-pitch text (a terminal's, an editor's) is never parted: its spaces
// line up from line to line in blank columns that are no gutters. A cut lies in the middle of a run
// of rows, or of columns, without ink, so no character is ever split between two bands.
QList<TextBand> textBands(const QImage& gray);

// The factor (1 or 2) by which `gray` is enlarged before recognition: small print reads markedly
// better at twice its size, text of menu size and up only costs twice the time. Read without the
// dictionaries (`languageCorrection` off), text up to menu size is enlarged too.
int upscaleFactorFor(const QImage& gray, bool languageCorrection = true);

} // namespace TextRecognizer

} // namespace vantorell
