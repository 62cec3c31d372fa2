#pragma once

#include "Platform/CompositorWatch.h"
#include "Platform/PlatformLoader.h"
#include "Platform/WindowHints.h"
#include "Vantorell/UI/Common/WindowSystem.h"

#include <QColor>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include "ChildTestRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace vantorell::testing {

// The window system this session's loader gives, as the application hands it to its windows:
// the X server's under xcb, made once the application object exists.
inline WindowSystem loadedWindowSystem() {
    static const std::unique_ptr<platform::WindowHints> hints = platform::PlatformLoader::windowHints();
    static const std::unique_ptr<platform::CompositorWatch> compositor =
        platform::PlatformLoader::compositorWatch();
    return WindowSystem{hints.get(), compositor.get()};
}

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

} // namespace vantorell::testing
