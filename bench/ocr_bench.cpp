// Recognition of a rendered 1920x1080 page of UI-sized text: scanTextAndBarcodes (first call with
// engine start, then warm) against Debian's tesseract command line on the same PNG in the same
// run, with each side's character accuracy against the known text; and barcode decoding of a
// full-HD page holding one QR code.
#include "BenchImages.h"

#include "VantorellCore/Services/BarcodeReader.h"
#include "VantorellCore/Services/OCRService.h"

#include "TextAccuracy.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QStringList kPageLines{
    QStringLiteral("Project settings"),
    QStringLiteral("General preferences for the build server and its agents"),
    QStringLiteral("Name: Release pipeline for the desktop client"),
    QStringLiteral("Owner: platform-team@example.org (updated 3 days ago)"),
    QStringLiteral("Default branch: main, protected, 2 required reviews"),
    QStringLiteral("Build timeout: 45 minutes; retry failed steps twice"),
    QStringLiteral("Artifacts are kept for 30 days and then deleted"),
    QStringLiteral("Notifications"),
    QStringLiteral("Send an e-mail when a build fails on the default branch"),
    QStringLiteral("Post a summary to the team channel every Monday at 9:00"),
    QStringLiteral("Mute alerts for draft pull requests"),
    QStringLiteral("Environment variables"),
    QStringLiteral("QT_QPA_PLATFORM = offscreen"),
    QStringLiteral("CMAKE_BUILD_TYPE = RelWithDebInfo"),
    QStringLiteral("CTEST_PARALLEL_LEVEL = 3"),
    QStringLiteral("Recent activity"),
    QStringLiteral("Build 1842 passed in 12 min 40 s on agent linux-07"),
    QStringLiteral("Build 1841 failed: 2 tests timed out in the recorder suite"),
    QStringLiteral("Build 1840 passed after the cache was cleared"),
    QStringLiteral("Deploy to staging finished at 14:32 with version 2.4.1"),
    QStringLiteral("Invoice total: $1,250.00 due by March 31"),
    QStringLiteral("Support line: (555) 123-4567, Monday to Friday"),
    QStringLiteral("Storage used: 68.4 GB of 100 GB"),
    QStringLiteral("Danger zone"),
    QStringLiteral("Archive this project and make it read-only"),
    QStringLiteral("Transfer ownership to another organisation"),
    QStringLiteral("Delete the project together with all of its history"),
    QStringLiteral("This action cannot be undone. Type the project name to confirm."),
    QStringLiteral("Cancel"),
    QStringLiteral("Save changes"),
};

QImage makePage(const std::optional<QString>& qrPayload = std::nullopt) {
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(QColor(250, 249, 246));
    QPainter painter(&image);
    painter.fillRect(0, 0, 1920, 40, QColor(232, 228, 220));
    painter.fillRect(0, 40, 260, 1040, QColor(241, 238, 232));
    QFont font(QStringLiteral("DejaVu Sans"));
    for (qsizetype i = 0; i < kPageLines.size(); ++i) {
        const bool heading = i == 0 || kPageLines[i].size() < 24;
        font.setPixelSize(heading ? 15 : 13);
        font.setBold(heading);
        painter.setFont(font);
        painter.setPen(heading ? QColor(30, 30, 30) : QColor(60, 58, 54));
        painter.drawText(320, 80 + int(i) * 32, kPageLines[i]);
    }
    if (qrPayload) {
        const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                            .setMargin(4)
                                            .encode(qrPayload->toStdString(), 180, 180);
        for (int y = 0; y < matrix.height(); ++y) {
            for (int x = 0; x < matrix.width(); ++x) {
                image.setPixel(1600 + x, 700 + y, matrix.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
            }
        }
    }
    return image;
}

// Lines trimmed, blank lines dropped: the command line separates blocks with empty lines.
QString normalised(const QString& text) {
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString simplified = line.simplified();
        if (!simplified.isEmpty()) {
            lines.append(simplified);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// In per cent, as the figures are printed.
double characterAccuracy(const QString& expected, const QString& actual) {
    return 100.0 * vantorell::testing::characterAccuracy(expected, actual);
}

double millisecondsOf(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

struct CliRun {
    double medianMs = 0;
    QString text;
};

std::optional<CliRun> runCli(const QString& program, const QString& png, int runs,
                             const QStringList& extraEnv) {
    CliRun result;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& entry : extraEnv) {
            environment.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        }
        process.setProcessEnvironment(environment);
        QByteArray output;
        times.push_back(millisecondsOf([&] {
            process.start(program, {png, QStringLiteral("stdout")});
            process.waitForFinished(-1);
            output = process.readAllStandardOutput();
        }));
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            return std::nullopt;
        }
        result.text = QString::fromUtf8(output);
    }
    std::sort(times.begin(), times.end());
    result.medianMs = times[times.size() / 2];
    return result;
}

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
        std::printf("tesseract command line not found: run bench/setup-ocr-bench.sh for the peer figures\n");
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
