// Recognition of a rendered 1920x1080 page of UI-sized text, of the same page beside a short second
// column, and of a 3840x2160 page of six columns set close together: scanTextAndBarcodes (first
// call with engine start, then warm) against Debian's tesseract command line on the same PNG in the
// same run, the two taking turns, with each side's character accuracy against the known text in
// reading order and each side's processor time (user and system, every thread: our scan spreads
// over several, the command line is held to one) beside its wall time; and barcode decoding of a
// full-HD page holding one QR code and of the page without it, against zbarimg on the same PNG and
// against the former quick pass followed by a thorough one when it found nothing, in the same run.
//
//   bench_ocr        everything
//   bench_ocr qr     only the barcode decoding
//   bench_ocr text   only the warm scan against the single-threaded command line, the judged pair
#include "BenchImages.h"
#include "ColumnPage.h"
#include "OcrBenchPage.h"

#include "VantorellCore/Recognition/BarcodeReader.h"
#include "VantorellCore/Recognition/OCRService.h"
#include "VantorellCore/Recognition/TextRecognizer.h"

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace vantorell::bench;

void printRow(const char* what, double ms, double cpuMs, double accuracy) {
    std::printf("%-46s %10.1f %10.1f %10.2f\n", what, ms, cpuMs, accuracy);
}

// Wall and processor milliseconds of `work`, every thread of this process counted.
std::pair<double, double> timesOf(const std::function<void()>& work) {
    const double cpuBefore = processCpuMilliseconds();
    const double ms = millisecondsOf(work);
    return {ms, processCpuMilliseconds() - cpuBefore};
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    using vantorell::OCRScanResult;
    using vantorell::OCRService::scanTextAndBarcodes;
    constexpr int kRuns = 5;

    const QImage page = makePage();
    const QString expected = normalised(kPageLines.join(QLatin1Char('\n')));
    QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("page.png"));
    page.save(png);
    const QImage twoColumns = makeTwoColumnPage();
    const QString twoColumnsExpected = normalised((kPageLines + kSecondColumnLines).join(QLatin1Char('\n')));
    const QString twoColumnsPng = folder.filePath(QStringLiteral("two-columns.png"));
    twoColumns.save(twoColumnsPng);
    // Gutters of 28 pixels and more, under one and a half times the height of a line.
    const vantorell::testing::ColumnPage sixColumns =
        vantorell::testing::drawColumnPage({QSize(3840, 2160), 6, 600, 572, 20, 30, 68});
    const QString sixColumnsExpected = normalised(sixColumns.lines.join(QLatin1Char('\n')));
    const QString sixColumnsPng = folder.filePath(QStringLiteral("six-columns.png"));
    sixColumns.image.save(sixColumnsPng);

    const bool onlyBarcodes = argc > 1 && QByteArray(argv[1]) == "qr";
    const bool onlyText = argc > 1 && QByteArray(argv[1]) == "text";
    // Figures appear as they are measured: the unlimited command line can take minutes on a busy machine.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!onlyBarcodes) {
        const QString cli = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
        if (cli.isEmpty()) {
            std::printf("tesseract command line not found: run bench/setup for the peer figures\n");
        }
        bool first = true;
        // Ours and the command line take turns, so that both see the same load.
        for (const auto& [title, image, file, known] :
             {std::tuple{"1920x1080, 30 lines of UI text", &page, &png, &expected},
              std::tuple{"the same beside a short second column", &twoColumns, &twoColumnsPng,
                         &twoColumnsExpected},
              std::tuple{"3840x2160, six columns set close together", &sixColumns.image, &sixColumnsPng,
                         &sixColumnsExpected}}) {
            std::printf("%-46s %10s %10s %10s\n", title, "ms", "CPU ms", "accuracy %");
            if (first) {
                OCRScanResult start;
                const auto [firstMs, firstCpuMs] =
                    timesOf([&] { start = QCoro::waitFor(scanTextAndBarcodes(*image)); });
                printRow("scanTextAndBarcodes, first call (engine start)", firstMs, firstCpuMs,
                         characterAccuracy(*known, normalised(start.textResult.text)));
                first = false;
            }
            std::printf("%-46s %10lld\n", "  bands the page is read in",
                        vantorell::TextRecognizer::textBands(
                            vantorell::TextRecognizer::grayscaleForRecognition(*image))
                            .size());
            const QStringList environments[] = {{QStringLiteral("OMP_THREAD_LIMIT=1")}, {}};
            std::vector<double> warm;
            std::vector<double> warmCpu;
            std::vector<double> peers[2];
            std::vector<double> peersCpu[2];
            OCRScanResult last;
            std::optional<CliRun> peerRuns[2];
            for (int i = 0; i < kRuns; ++i) {
                const auto [ms, cpuMs] = timesOf([&] { last = QCoro::waitFor(scanTextAndBarcodes(*image)); });
                warm.push_back(ms);
                warmCpu.push_back(cpuMs);
                for (int e = 0; e < (onlyText ? 1 : 2) && !cli.isEmpty(); ++e) {
                    peerRuns[e] = runCli(cli, *file, 1, environments[e]);
                    if (peerRuns[e]) {
                        peers[e].push_back(peerRuns[e]->medianMs);
                        peersCpu[e].push_back(peerRuns[e]->medianCpuMs);
                    }
                }
            }
            const double warmMs = median(warm);
            const double warmCpuMs = median(warmCpu);
            printRow("scanTextAndBarcodes, warm (median)", warmMs, warmCpuMs,
                     characterAccuracy(*known, normalised(last.textResult.text)));
            // Both command-line runs are whole processes that load their models; what differs is
            // how many threads each may use.
            const char* labels[] = {"tesseract CLI, 1 thread (OMP_THREAD_LIMIT=1)",
                                    "tesseract CLI, all threads (OpenMP default)"};
            for (int e = 0; e < 2; ++e) {
                if (peers[e].empty() || !peerRuns[e]) {
                    continue;
                }
                const double peerMs = median(peers[e]);
                const double peerCpuMs = median(peersCpu[e]);
                printRow(labels[e], peerMs, peerCpuMs,
                         characterAccuracy(*known, normalised(peerRuns[e]->text)));
                std::printf("%-46s %10.2fx %9.2fx\n", "  warm scan / this CLI run", warmMs / peerMs,
                            warmCpuMs / peerCpuMs);
            }
        }
    }

    if (onlyText) {
        return 0;
    }

    // The greyscale copy both readers start from, against Qt's colour-managed conversion.
    {
        std::vector<double> ours;
        std::vector<double> qt;
        QImage gray;
        for (int i = 0; i < kRuns; ++i) {
            ours.push_back(
                millisecondsOf([&] { gray = vantorell::TextRecognizer::grayscaleForRecognition(page); }));
            qt.push_back(millisecondsOf([&] { gray = page.convertToFormat(QImage::Format_Grayscale8); }));
        }
        std::sort(ours.begin(), ours.end());
        std::sort(qt.begin(), qt.end());
        std::printf("%-46s %10.1f\n", "greyscale copy of the page (median)", ours[ours.size() / 2]);
        std::printf("%-46s %10.1f\n", "  Qt's convertToFormat(Grayscale8)", qt[qt.size() / 2]);
    }

    const QImage qrPage = makePage(QStringLiteral("https://example.com/build/1842"));
    std::vector<double> decode;
    qsizetype found = 0;
    for (int i = 0; i < kRuns; ++i) {
        decode.push_back(millisecondsOf([&] { found = vantorell::BarcodeReader::read(qrPage).size(); }));
    }
    const double oursMs = median(decode);
    std::printf("%-46s %10.1f %10s\n", "QR decode on 1920x1080 (median)", oursMs,
                found == 1 ? "found" : "MISSED");
    // Most pages scanned hold no code: the text page alone.
    decode.clear();
    for (int i = 0; i < kRuns; ++i) {
        decode.push_back(millisecondsOf([&] { found = vantorell::BarcodeReader::read(page).size(); }));
    }
    const double oursNoCodeMs = median(decode);
    std::printf("%-46s %10.1f %10s\n", "  the same page without a code", oursNoCodeMs,
                found == 0 ? "none" : "WRONG");

    // The former path: a quick pass (no try-harder), and the thorough one when it found nothing.
    const auto formerRead = [](const QImage& image) {
        const ZXing::ImageView view(image.constBits(), image.width(), image.height(),
                                    ZXing::ImageFormat::BGRX, int(image.bytesPerLine()));
        const auto hints = [](bool thorough) {
            return ZXing::DecodeHints()
                .setFormats(ZXing::BarcodeFormat::Any)
                .setTryHarder(thorough)
                .setTryRotate(true);
        };
        std::vector<ZXing::Result> results = ZXing::ReadBarcodes(view, hints(false));
        if (results.empty()) {
            results = ZXing::ReadBarcodes(view, hints(true));
        }
        return qsizetype(results.size());
    };
    decode.clear();
    for (int i = 0; i < kRuns; ++i) {
        decode.push_back(millisecondsOf([&] { found = formerRead(qrPage); }));
    }
    const double formerMs = median(decode);
    decode.clear();
    qsizetype formerNoCode = 0;
    for (int i = 0; i < kRuns; ++i) {
        decode.push_back(millisecondsOf([&] { formerNoCode = formerRead(page); }));
    }
    const double formerNoCodeMs = median(decode);
    std::printf("%-46s %10.1f %10s\n", "  former: quick pass, thorough if none found", formerMs,
                found == 1 ? "found" : "MISSED");
    std::printf("%-46s %10.1f %10s\n", "  former, the page without a code", formerNoCodeMs,
                formerNoCode == 0 ? "none" : "WRONG");
    std::printf("%-46s %10.2fx %9.2fx\n", "  ours / former (with code, without)", oursMs / formerMs,
                oursNoCodeMs / formerNoCodeMs);

    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbarimg.isEmpty()) {
        std::printf("zbarimg not found: run bench/setup for the peer figure\n");
        return 0;
    }
    const QString qrPng = folder.filePath(QStringLiteral("qr.png"));
    qrPage.save(qrPng);
    decode.clear();
    QByteArray output;
    for (int i = 0; i < kRuns; ++i) {
        decode.push_back(millisecondsOf([&] {
            QProcess process;
            process.start(zbarimg, {QStringLiteral("-q"), QStringLiteral("--raw"), qrPng});
            process.waitForFinished(-1);
            output = process.readAllStandardOutput();
        }));
    }
    std::sort(decode.begin(), decode.end());
    const double zbarMs = decode[decode.size() / 2];
    std::printf("%-46s %10.1f %10s\n", "zbarimg (median, process included)", zbarMs,
                output.trimmed() == "https://example.com/build/1842" ? "found" : "MISSED");
    std::printf("%-46s %10.2fx\n", "  ours / zbarimg", oursMs / zbarMs);
    return 0;
}
