// The recognition module's entry: Tesseract and ZXing behind the interface the program opens it by.
#include "VantorellCore/Recognition/RecognitionModule.h"

#include <dlfcn.h>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

namespace vantorell {

namespace {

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

// Null when the language data cannot be loaded.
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
        return nullptr;
    }
    // The caller hands over one block of text at a time, its columns already parted, so the engine's
    // own page analysis would only repeat that work; worse, it takes a run of dashes in a monospace
    // font ("-----BEGIN PRIVATE KEY-----") for a rule and wipes it out before reading.
    api->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    // Whether a row is set in a fixed pitch decides how its blobs are parted into words, and the
    // line recogniser takes a row's words together and finds the spaces itself: the test would
    // cost a third of the layout of every band for nothing.
    api->SetVariable("textord_disable_pitch_test", "1");
    return api;
}

// Engines outlive the threads that use them. The pool's threads end after half a minute without
// work, and engines kept per thread ended with them, so that the first recognition after a pause
// started every engine again (a few hundred milliseconds each). An engine serves one call at a
// time: a call takes an idle one with its data folder, language and dictionary setting, or starts
// one, and hands it back when done.
class EnginePool {
public:
    // Null when the language data cannot be loaded.
    Engine take(const EngineKey& key, const TextRecognitionSettings& settings, bool languageCorrection) {
        {
            const std::lock_guard lock(mutex_);
            const auto found = idle_.find(key);
            if (found != idle_.end()) {
                Engine engine = std::move(found->second);
                idle_.erase(found);
                return engine;
            }
        }
        return startEngine(settings, languageCorrection);
    }

    void giveBack(const EngineKey& key, Engine engine) {
        const std::lock_guard lock(mutex_);
        idle_.emplace(key, std::move(engine));
    }

private:
    std::mutex mutex_;
    std::multimap<EngineKey, Engine> idle_;
};

EnginePool& engines() {
    static EnginePool pool;
    return pool;
}

// An engine taken from the pool for one call, handed back however the call ends.
class EngineLease {
public:
    EngineLease(const TextRecognitionSettings& settings, bool languageCorrection)
        : key_{settings.dataPath, settings.language, languageCorrection},
          engine_(engines().take(key_, settings, languageCorrection)) {}
    ~EngineLease() {
        if (engine_)
            engines().giveBack(key_, std::move(engine_));
    }
    EngineLease(const EngineLease&) = delete;
    EngineLease& operator=(const EngineLease&) = delete;

    tesseract::TessBaseAPI* get() const { return engine_.get(); }

private:
    EngineKey key_;
    Engine engine_;
};

QString takeUtf8(char* text) {
    QString result = QString::fromUtf8(text);
    delete[] text;
    return result;
}

QRectF boxAt(const tesseract::ResultIterator& iterator, tesseract::PageIteratorLevel level) {
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!iterator.BoundingBox(level, &left, &top, &right, &bottom)) {
        return {};
    }
    return QRectF(left, top, right - left, bottom - top);
}

// Nothing thrown here crosses into the program: failures come back as values.
class EngineModule final : public RecognitionModule {
public:
    Outcome readLines(const QImage& gray, int dotsPerInch, const TextRecognitionSettings& settings,
                      bool languageCorrection, QList<RecognizedLine>& lines) override {
        try {
            return read(gray, dotsPerInch, settings, languageCorrection, lines);
        } catch (const std::exception&) {
            return Outcome::failed;
        }
    }

    std::vector<std::pair<QString, QString>> readBarcodes(const QImage& pixels, bool bgrx) override {
        std::vector<std::pair<QString, QString>> found;
        try {
            const ZXing::ImageView view(pixels.constBits(), pixels.width(), pixels.height(),
                                        bgrx ? ZXing::ImageFormat::BGRX : ZXing::ImageFormat::Lum,
                                        int(pixels.bytesPerLine()));
            const std::vector<ZXing::Result> results =
                ZXing::ReadBarcodes(view, ZXing::DecodeHints()
                                              .setFormats(ZXing::BarcodeFormat::Any)
                                              .setTryHarder(true)
                                              .setTryRotate(true));
            for (const ZXing::Result& result : results) {
                if (result.isValid() && result.contentType() != ZXing::ContentType::Binary) {
                    found.emplace_back(QString::fromStdString(result.text()),
                                       QString::fromLatin1(ZXing::ToString(result.format())));
                }
            }
        } catch (const std::exception&) {
            found.clear();
        }
        return found;
    }

private:
    static Outcome read(const QImage& gray, int dotsPerInch, const TextRecognitionSettings& settings,
                        bool languageCorrection, QList<RecognizedLine>& lines) {
        keepParallelRegionsOnThisThread();
        const EngineLease engine(settings, languageCorrection);
        tesseract::TessBaseAPI* api = engine.get();
        if (api == nullptr) {
            return Outcome::languageDataUnavailable;
        }
        api->SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
        // Telling Tesseract the resolution spares it a guess.
        api->SetSourceResolution(dotsPerInch);
        if (api->Recognize(nullptr) != 0) {
            api->Clear();
            return Outcome::failed;
        }
        std::unique_ptr<tesseract::ResultIterator> iterator(api->GetIterator());
        if (iterator) {
            // Symbols of a line whose text came out empty or blank belong to no line: a blank line
            // would reach the clipboard and the line count as if it were text.
            bool inLine = false;
            qsizetype cursor = 0;
            iterator->Begin();
            do {
                // A line starts with a word; asking whether a word's start is a line's is the
                // costly question, so it is asked once a word.
                if (iterator->IsAtBeginningOf(tesseract::RIL_WORD) &&
                    iterator->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
                    QString text = takeUtf8(iterator->GetUTF8Text(tesseract::RIL_TEXTLINE));
                    while (text.endsWith(QLatin1Char('\n'))) {
                        text.chop(1);
                    }
                    inLine = !text.trimmed().isEmpty();
                    if (inLine) {
                        lines.append({std::move(text), boxAt(*iterator, tesseract::RIL_TEXTLINE), {}});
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
                line.symbols.append({position, cursor, boxAt(*iterator, tesseract::RIL_SYMBOL)});
            } while (iterator->Next(tesseract::RIL_SYMBOL));
        }
        iterator.reset();
        api->Clear();
        return Outcome::read;
    }
};

} // namespace

} // namespace vantorell

extern "C" __attribute__((visibility("default"))) vantorell::RecognitionModule* vantorellRecognitionModule() {
    static vantorell::EngineModule module;
    return &module;
}
