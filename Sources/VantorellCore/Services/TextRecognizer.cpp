#include "VantorellCore/Services/TextRecognizer.h"

#include "VantorellCore/Services/RecognitionError.h"

#include <QPainter>

#include <dlfcn.h>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

namespace vantorell {

namespace {

// Text whose x-height is below this many pixels is enlarged before recognition.
constexpr double kUpscaleBelowXHeight = 20.0;
// From the ink height of a text row (ascender top to descender bottom) to its x-height.
constexpr double kXHeightPerRowHeight = 0.55;
// Enlarging stops paying off past this size; such images are read as they are.
constexpr qint64 kMaxUpscaledPixels = 64LL * 1024 * 1024;

using EngineKey = std::tuple<QString, QString, bool>;

struct EngineDeleter {
    void operator()(tesseract::TessBaseAPI* api) const {
        api->End();
        delete api;
    }
};
using Engine = std::unique_ptr<tesseract::TessBaseAPI, EngineDeleter>;

// Tesseract's OpenMP teams spin while they wait for each other; on a busy desktop that turned a
// one-second recognition into tens of seconds. Calls already run in parallel on the thread pool,
// so each one keeps its work on its own thread. OpenMP arrives only through Tesseract, hence
// the look-up instead of a link.
void keepParallelRegionsOnThisThread() {
    using SetMaxActiveLevels = void (*)(int);
    static const auto setMaxActiveLevels =
        reinterpret_cast<SetMaxActiveLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    if (setMaxActiveLevels != nullptr) {
        setMaxActiveLevels(0);
    }
}

Engine startEngine(const TextRecognitionSettings& settings, bool languageCorrection) {
    // Setting the output file and reading the language's configuration write Tesseract's
    // process-wide parameters, so engines start one at a time.
    static std::mutex startMutex;
    const std::lock_guard lock(startMutex);
    Engine api(new tesseract::TessBaseAPI);
    // Tesseract prints its diagnostics unless told to send them nowhere.
    api->SetVariable("debug_file", "/dev/null");
    std::vector<std::string> names;
    std::vector<std::string> values;
    if (!languageCorrection) {
        names = {"load_system_dawg", "load_freq_dawg"};
        values = {"0", "0"};
    }
    const QByteArray dataPath = settings.dataPath.toLocal8Bit();
    const QByteArray language = settings.language.toUtf8();
    const int status = api->Init(dataPath.isEmpty() ? nullptr : dataPath.constData(), language.constData(),
                                 tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false);
    if (status != 0) {
        throw RecognitionError::languageDataUnavailable(settings.language);
    }
    api->SetPageSegMode(tesseract::PSM_AUTO);
    return api;
}

tesseract::TessBaseAPI& engineFor(const TextRecognitionSettings& settings, bool languageCorrection) {
    thread_local std::map<EngineKey, Engine> engines;
    EngineKey key{settings.dataPath, settings.language, languageCorrection};
    auto found = engines.find(key);
    if (found == engines.end()) {
        found = engines.emplace(std::move(key), startEngine(settings, languageCorrection)).first;
    }
    return *found->second;
}

QString takeUtf8(char* text) {
    QString result = QString::fromUtf8(text);
    delete[] text;
    return result;
}

QRectF boxAt(const tesseract::ResultIterator& iterator, tesseract::PageIteratorLevel level, int scale) {
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!iterator.BoundingBox(level, &left, &top, &right, &bottom)) {
        return {};
    }
    return QRectF(double(left) / scale, double(top) / scale, double(right - left) / scale,
                  double(bottom - top) / scale);
}

// Median height of the runs of rows holding ink, measured in vertical strips so that lines of
// neighbouring columns with other baselines do not merge into one tall run.
std::optional<double> medianInkRowHeight(const QImage& gray) {
    std::array<qint64, 256> histogram{};
    for (int y = 0; y < gray.height(); ++y) {
        const uchar* row = gray.constScanLine(y);
        for (int x = 0; x < gray.width(); ++x) {
            ++histogram[row[x]];
        }
    }
    const int background = int(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
    constexpr int kInkContrast = 48;
    constexpr int kStripWidth = 240;
    std::vector<int> runs;
    for (int stripLeft = 0; stripLeft < gray.width(); stripLeft += kStripWidth) {
        const int stripRight = std::min(gray.width(), stripLeft + kStripWidth);
        int run = 0;
        for (int y = 0; y <= gray.height(); ++y) {
            bool ink = false;
            if (y < gray.height()) {
                const uchar* row = gray.constScanLine(y);
                for (int x = stripLeft; x < stripRight && !ink; ++x) {
                    ink = std::abs(int(row[x]) - background) > kInkContrast;
                }
            }
            if (ink) {
                ++run;
            } else if (run > 0) {
                // Rules and specks are no text rows.
                if (run >= 4) {
                    runs.push_back(run);
                }
                run = 0;
            }
        }
    }
    if (runs.empty()) {
        return std::nullopt;
    }
    std::nth_element(runs.begin(), runs.begin() + qsizetype(runs.size() / 2), runs.end());
    return runs[runs.size() / 2];
}

} // namespace

std::optional<QRectF> RecognizedLine::boxOfRange(qsizetype start, qsizetype end) const {
    std::optional<QRectF> box;
    for (const RecognizedSymbol& symbol : symbols) {
        if (symbol.end <= start || symbol.start >= end || symbol.box.isEmpty()) {
            continue;
        }
        box = box ? box->united(symbol.box) : symbol.box;
    }
    return box;
}

QImage TextRecognizer::grayscaleForRecognition(const QImage& image) {
    if (image.format() == QImage::Format_Grayscale8) {
        return image;
    }
    if (!image.hasAlphaChannel()) {
        return image.convertToFormat(QImage::Format_Grayscale8);
    }
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    {
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    return opaque.convertToFormat(QImage::Format_Grayscale8);
}

int TextRecognizer::upscaleFactorFor(const QImage& gray) {
    if (qint64(gray.width()) * gray.height() * 4 > kMaxUpscaledPixels) {
        return 1;
    }
    const std::optional<double> rowHeight = medianInkRowHeight(gray);
    if (!rowHeight) {
        return 1;
    }
    return *rowHeight * kXHeightPerRowHeight < kUpscaleBelowXHeight ? 2 : 1;
}

QList<RecognizedLine> TextRecognizer::recognize(const QImage& image, const TextRecognitionSettings& settings,
                                                bool languageCorrection) {
    if (image.isNull() || image.width() < 1 || image.height() < 1) {
        return {};
    }
    keepParallelRegionsOnThisThread();
    tesseract::TessBaseAPI& api = engineFor(settings, languageCorrection);
    QImage gray = grayscaleForRecognition(image);
    const int scale = upscaleFactorFor(gray);
    if (scale != 1) {
        gray = gray.scaled(gray.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    api.SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    // Screens are read at about 96 dots per inch; telling Tesseract so spares it a guess.
    api.SetSourceResolution(96 * scale);
    const int status = api.Recognize(nullptr);
    if (status != 0) {
        api.Clear();
        throw RecognitionError::recognitionFailed();
    }
    QList<RecognizedLine> lines;
    std::unique_ptr<tesseract::ResultIterator> iterator(api.GetIterator());
    if (iterator) {
        // Symbols of a line whose text came out empty belong to no line.
        bool inLine = false;
        qsizetype cursor = 0;
        iterator->Begin();
        do {
            if (iterator->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
                QString text = takeUtf8(iterator->GetUTF8Text(tesseract::RIL_TEXTLINE));
                while (text.endsWith(QLatin1Char('\n'))) {
                    text.chop(1);
                }
                inLine = !text.isEmpty();
                if (inLine) {
                    lines.append({std::move(text), boxAt(*iterator, tesseract::RIL_TEXTLINE, scale), {}});
                    cursor = 0;
                }
            }
            if (!inLine || iterator->Empty(tesseract::RIL_SYMBOL)) {
                continue;
            }
            RecognizedLine& line = lines.last();
            const QString symbol = takeUtf8(iterator->GetUTF8Text(tesseract::RIL_SYMBOL));
            const qsizetype position = symbol.isEmpty() ? -1 : line.text.indexOf(symbol, cursor);
            if (position < 0) {
                continue;
            }
            cursor = position + symbol.size();
            line.symbols.append({position, cursor, boxAt(*iterator, tesseract::RIL_SYMBOL, scale)});
        } while (iterator->Next(tesseract::RIL_SYMBOL));
    }
    iterator.reset();
    api.Clear();
    return lines;
}

} // namespace vantorell
