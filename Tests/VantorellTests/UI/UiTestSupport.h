#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include "Services/ChildTestRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace vantorell::testing {

// Checks the pixel at `point` (logical coordinates; the image's device pixel ratio is applied)
// against `expected`, allowing `tolerance` per channel.
inline ::testing::AssertionResult pixelNear(const QImage& image, QPointF point, const QColor& expected,
                                            int tolerance = 2) {
    const double scale = image.devicePixelRatio();
    const QPoint pixel(int(point.x() * scale), int(point.y() * scale));
    if (!image.rect().contains(pixel))
        return ::testing::AssertionFailure() << "pixel outside the image";
    const QColor actual = image.pixelColor(pixel);
    const auto near = [&](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (near(actual.red(), expected.red()) && near(actual.green(), expected.green()) &&
        near(actual.blue(), expected.blue()) && near(actual.alpha(), expected.alpha()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << pixel.x() << ", " << pixel.y() << ") is "
                                         << actual.name(QColor::HexArgb).toStdString() << ", expected "
                                         << expected.name(QColor::HexArgb).toStdString();
}

// A capture of one colour, as the card and its files get it from a flow.
inline QImage solidCapture(int width = 1920, int height = 1080) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    return image;
}

// Keeps a rendered image for people to look at after the run (build folder, "artefacts").
inline void saveArtefact(const QImage& image, const QString& name) {
    const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/artefacts");
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + name);
}

// For waits on another process or an X server; a missing answer fails after a generous bound.
inline bool processEventsUntil(const std::function<bool()>& done, int boundMs = 10000) {
    QDeadlineTimer deadline(boundMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Tests that need a platform set-up of their own (several screens, a real X display) run in a copy
// of this executable (Services/ChildTestRun.h). The parent calls runInChild with the test's full
// name; in the child, isChildRun() is true and the test does its work. In a normal run the child
// half skips itself.
struct ChildResult {
    int exitCode = -1;
    QString output;
};

inline ChildResult runInChild(const QString& testName, const QProcessEnvironment& extra) {
    QProcess child;
    child.setProcessEnvironment(childEnvironment(extra));
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + testName});
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
    }
    return {child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1,
            QString::fromLocal8Bit(child.readAll())};
}

// Qt's xcb platform on `displayName`, plus `extra`: the environment of a child run on an X server.
inline QProcessEnvironment x11ChildEnvironment(const QString& displayName,
                                               const QProcessEnvironment& extra = {}) {
    QProcessEnvironment environment = extra;
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), displayName);
    return environment;
}

// Runs the one test `testName` in a child copy of this program with `environment`; it passed when
// the child exits cleanly after passing it.
inline ::testing::AssertionResult passesInChild(const QString& testName,
                                                const QProcessEnvironment& environment) {
    const ChildResult result = runInChild(testName, environment);
    if (result.exitCode == 0 && result.output.contains(QStringLiteral("[  PASSED  ] 1 test")))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "exit code " << result.exitCode << "\n"
                                         << result.output.toStdString();
}

} // namespace vantorell::testing
