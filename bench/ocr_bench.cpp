// Recognition of a rendered 1920x1080 page of UI-sized text: scanTextAndBarcodes (first call with
// engine start, then warm) against Debian's tesseract command line on the same PNG in the same
// run, with each side's character accuracy against the known text; and barcode decoding of a
// full-HD page holding one QR code.
#include "OcrBenchPage.h"

#include "VantorellCore/Services/BarcodeReader.h"
#include "VantorellCore/Services/OCRService.h"

#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace vantorell::bench;

void printRow(const char* what, double ms, std::optional<double> accuracy) {
    if (accuracy) {
        std::printf("%-46s %10.1f %10.2f\n", what, ms, *accuracy);
    } else {
        std::printf("%-46s %10.1f %10s\n", what, ms, "-");
    }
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

    std::printf("%-46s %10s %10s\n", "1920x1080, 30 lines of UI text", "ms", "accuracy %");
    OCRScanResult first;
    const double firstMs = millisecondsOf([&] { first = QCoro::waitFor(scanTextAndBarcodes(page)); });
    printRow("scanTextAndBarcodes, first call (engine start)", firstMs,
             characterAccuracy(expected, normalised(first.textResult.text)));

    std::vector<double> warm;
    OCRScanResult last;
    for (int i = 0; i < kRuns; ++i) {
        warm.push_back(millisecondsOf([&] { last = QCoro::waitFor(scanTextAndBarcodes(page)); }));
    }
    std::sort(warm.begin(), warm.end());
    const double warmMs = warm[warm.size() / 2];
    printRow("scanTextAndBarcodes, warm (median)", warmMs,
             characterAccuracy(expected, normalised(last.textResult.text)));

    const QString cli = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    if (cli.isEmpty()) {
        std::printf("tesseract command line not found: run bench/setup for the peer figures\n");
    } else {
        for (const auto& [label, env] : {std::pair{"tesseract CLI (median, process included)", QStringList()},
                                         std::pair{"tesseract CLI, OMP_THREAD_LIMIT=1",
                                                   QStringList{QStringLiteral("OMP_THREAD_LIMIT=1")}}}) {
            const std::optional<CliRun> peer = runCli(cli, png, kRuns, env);
            if (!peer) {
                std::printf("%-46s failed\n", label);
                continue;
            }
            printRow(label, peer->medianMs, characterAccuracy(expected, normalised(peer->text)));
            std::printf("%-46s %10.2fx\n", "  warm scan / this CLI run", warmMs / peer->medianMs);
        }
    }

    const QImage qrPage = makePage(QStringLiteral("https://example.com/build/1842"));
    std::vector<double> decode;
    qsizetype found = 0;
    for (int i = 0; i < kRuns; ++i) {
        decode.push_back(millisecondsOf([&] { found = vantorell::BarcodeReader::read(qrPage).size(); }));
    }
    std::sort(decode.begin(), decode.end());
    std::printf("%-46s %10.1f %10s\n", "QR decode on 1920x1080 (median)", decode[decode.size() / 2],
                found == 1 ? "found" : "MISSED");
    return 0;
}
