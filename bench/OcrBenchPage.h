#pragma once

// The page both recognition benchmarks read: 30 lines of UI-sized text on a 1920x1080 screen, with
// the known text, a character accuracy measure and the tesseract command line as the peer.
#include "TextAccuracy.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStringList>

#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace vantorell::bench {

inline const QStringList kPageLines{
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

inline QImage makePage(const std::optional<QString>& qrPayload = std::nullopt) {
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

// A short second column beside the page's own, on the baselines of its third, fifth and seventh
// lines: settings beside a help panel, the shape of many screens.
inline const QStringList kSecondColumnLines{
    QStringLiteral("Billing contact: ops.billing@example.net"),
    QStringLiteral("On-call phone: 415-555-0199"),
    QStringLiteral("Deploy token: ghp_Zr7LmN3pT6yK0dQ2v8aX4bC9"),
};

inline QImage makeTwoColumnPage() {
    QImage page = makePage();
    QPainter painter(&page);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(QColor(60, 58, 54));
    for (qsizetype i = 0; i < kSecondColumnLines.size(); ++i) {
        painter.drawText(1180, 144 + int(i) * 64, kSecondColumnLines[i]);
    }
    return page;
}

// Lines trimmed, blank lines dropped: the command line separates blocks with empty lines.
inline QString normalised(const QString& text) {
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString simplified = line.simplified();
        if (!simplified.isEmpty()) {
            lines.append(simplified);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// In percent, as the tables print it.
inline double characterAccuracy(const QString& expected, const QString& actual) {
    return 100.0 * testing::characterAccuracy(expected, actual);
}

inline double millisecondsOf(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Processor time (user and system) of this process's children that ended and were waited for, in
// milliseconds.
inline double childrenCpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1e3 +
           (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) / 1e3;
}

// Wall time and processor time of every thread, each a median over the runs: a command line that
// runs on one thread and a scan that runs on several compare apart on both.
struct CliRun {
    double medianMs = 0;
    double medianCpuMs = 0;
    QString text;
};

inline std::optional<CliRun> runCli(const QString& program, const QString& png, int runs,
                                    const QStringList& extraEnv) {
    CliRun result;
    std::vector<double> times;
    std::vector<double> cpuTimes;
    for (int i = 0; i < runs; ++i) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& entry : extraEnv) {
            environment.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        }
        process.setProcessEnvironment(environment);
        QByteArray output;
        const double cpuBefore = childrenCpuMilliseconds();
        times.push_back(millisecondsOf([&] {
            process.start(program, {png, QStringLiteral("stdout")});
            process.waitForFinished(-1);
            output = process.readAllStandardOutput();
        }));
        cpuTimes.push_back(childrenCpuMilliseconds() - cpuBefore);
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            return std::nullopt;
        }
        result.text = QString::fromUtf8(output);
    }
    std::sort(times.begin(), times.end());
    result.medianMs = times[times.size() / 2];
    std::sort(cpuTimes.begin(), cpuTimes.end());
    result.medianCpuMs = cpuTimes[cpuTimes.size() / 2];
    return result;
}

} // namespace vantorell::bench
