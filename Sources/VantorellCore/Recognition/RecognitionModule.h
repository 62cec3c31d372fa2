#pragma once

#include "VantorellCore/Recognition/TextRecognizer.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace vantorell {

// The text engine (Tesseract with Leptonica) and the barcode decoder (ZXing) live in a module of
// their own, opened on the first recognition, so that launching the program maps none of them.
class RecognitionModule {
public:
    // The module's file, beside the program or on its run path.
    static constexpr const char* fileName = "libvantorell-recognition.so";
    // The function the module hands itself out by.
    static constexpr const char* entryName = "vantorellRecognitionModule";

    enum class Outcome { read, languageDataUnavailable, failed };

    virtual ~RecognitionModule() = default;

    // The lines of `gray` (8-bit grey) as the engine reads them at `dotsPerInch`, with every box in
    // pixels of `gray`. `gray` is read as one block of text: the caller parts a page into its
    // columns and blocks first. Calls may overlap: each takes an engine of its own, which is kept
    // for later calls once it is started.
    virtual Outcome readLines(const QImage& gray, int dotsPerInch, const TextRecognitionSettings& settings,
                              bool languageCorrection, QList<RecognizedLine>& lines) = 0;
    // The text and the decoder's format name of every code the decoder reads in `pixels` (opaque
    // 32-bit pixels in memory order B, G, R, X when `bgrx`, else 8-bit grey), binary ones left out.
    // Codes turned on their side are read too.
    virtual std::vector<std::pair<QString, QString>> readBarcodes(const QImage& pixels, bool bgrx) = 0;

    // The module beside the program (or on its run path), opened on the first call. Throws
    // RecognitionError (moduleUnavailable) when it is missing or cannot be opened.
    static RecognitionModule& shared();

    // The module looked for in `folders` only (and on the run path when `searchRunPath` is set):
    // what `shared` does once, for tests. Null with `failure` saying why.
    static RecognitionModule* open(const QStringList& folders, bool searchRunPath, QString& failure);
};

} // namespace vantorell
