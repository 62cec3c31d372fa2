#include "Vantorell/Services/ScrollingCaptureService.h"

#include "Vantorell/Services/AccessibilityPermissionService.h"
#include "Vantorell/Services/ScreenCaptureError.h"
#include "Vantorell/Services/ScreenCaptureService.h"
#include "Vantorell/Services/ScreenCoordinateHelper.h"
#include "VantorellCore/Support/Rounding.h"

#include <QCoro/QCoroFuture>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <utility>
#include <variant>

namespace vantorell {

namespace {

// The edge of a display a region may not start closer to.
constexpr double kEdgeMargin = 20.0;
constexpr int kThumbnailSide = 64;
constexpr double kEqualBelow = 1.8;
// Rows whose sampled pixels differ by less than this are the same rows.
constexpr double kSameRowBelow = 2.0;
constexpr int kLargestTinyScroll = 3;

QString stitchingText(int frames) {
    return QStringLiteral("Stitching %1 frames\u2026").arg(frames);
}

QImage thumbnail(const QImage& image, int width, int height) {
    QImage bitmap(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (bitmap.isNull())
        return bitmap;
    bitmap.fill(Qt::transparent);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRect(0, 0, width, height), image);
    return bitmap;
}

// The mean of |ΔR| + |ΔG| + |ΔB| over three, across the sampled columns of two rows.
double rowDifference(const QImage& a, int rowA, const QImage& b, int rowB, int columnStep) {
    const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(rowA));
    const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(rowB));
    std::int64_t sum = 0;
    int columns = 0;
    for (int x = 0; x < a.width(); x += columnStep, ++columns)
        sum += std::abs(qRed(pa[x]) - qRed(pb[x])) + std::abs(qGreen(pa[x]) - qGreen(pb[x])) +
               std::abs(qBlue(pa[x]) - qBlue(pb[x]));
    return columns ? double(sum) / (3.0 * columns) : 0.0;
}

// The region of a display to capture, in the display's points.
QRectF captureRegion(const QRectF& selection, const QSizeF& display) {
    const QRectF r = selection.normalized();
    const double x = std::max(0.0, std::min(r.x(), display.width() - kEdgeMargin));
    const double y = std::max(0.0, std::min(r.y(), display.height() - kEdgeMargin));
    return QRectF(x, y, std::min(r.width(), display.width() - x), std::min(r.height(), display.height() - y));
}

using StitchOutcome = std::variant<ScrollingStitcher::StitchResult, std::exception_ptr>;

} // namespace

ScrollingCaptureService::ScrollingCaptureService(platform::PointerInput& input,
                                                 platform::DisplayServer* server, Scheduler& scheduler,
                                                 QObject* parent)
    : QObject(parent), blockingPause([](Millis pause) { std::this_thread::sleep_for(pause); }), input_(input),
      server_(server), scheduler_(scheduler), scroller_(input),
      statusText_(QStringLiteral("Scrolling\u2026")) {}

platform::DisplayServer& ScrollingCaptureService::server() const {
    return server_ ? *server_ : platform::DisplayServer::shared();
}

void ScrollingCaptureService::setCapturing(bool capturing) {
    if (std::exchange(isCapturing_, capturing) != capturing)
        emit isCapturingChanged(capturing);
}

void ScrollingCaptureService::setCapturedFrameCount(int count) {
    if (std::exchange(capturedFrameCount_, count) != count)
        emit capturedFrameCountChanged(count);
}

void ScrollingCaptureService::setStatusText(const QString& text) {
    if (statusText_ == text)
        return;
    statusText_ = text;
    emit statusTextChanged(text);
}

int ScrollingCaptureService::scrollStep(double height) {
    // In hundredths and tenths, so that a height of 170 gives exactly 119.
    const int step = roundedToInt(height * 55.0 / 100.0, 120, 480, 120);
    return std::min(step, flooredToInt(height * 7.0 / 10.0, 0, INT_MAX, 0));
}

QCoro::Task<ScrollingStitcher::StitchResult>
ScrollingCaptureService::captureAndStitch(QScreen* screen, QRectF localSelectionRect, int maxFrames) {
    Q_ASSERT(!isCapturing_);
    AccessibilityPermissionService accessibility(&server());
    if (!accessibility.isTrusted()) {
        accessibility.requestAccess();
        throw ScrollingCaptureError(ScrollingCaptureError::Kind::accessibilityDenied);
    }
    setCapturing(true);
    setCapturedFrameCount(0);
    setStatusText(QStringLiteral("Scrolling\u2026"));
    finishRequested_ = false;
    cancelRequested_ = false;

    const QPointer<ScrollingCaptureService> self(this);
    // Every way out, result or error, ends the capturing state; the count and the status stay.
    const auto stopCapturing = qScopeGuard([self] {
        if (self)
            self->setCapturing(false);
    });
    const auto checkStillThere = [&self] {
        if (!self)
            throw ScrollingCaptureError(ScrollingCaptureError::Kind::cancelled);
    };
    const auto cancelled = [] { return ScrollingCaptureError(ScrollingCaptureError::Kind::cancelled); };

    const platform::ShareableContent content = server().shareableContent();
    const platform::Display* display = content.displays.empty() ? nullptr : &content.displays.front();
    bool displayOfScreen = false;
    if (const auto id = ScreenCoordinateHelper::displayID(screen, content.displays)) {
        for (const platform::Display& candidate : content.displays) {
            if (candidate.id == *id) {
                display = &candidate;
                displayOfScreen = true;
                break;
            }
        }
    }
    if (!display)
        throw ScreenCaptureError::noDisplayFound();
    const std::vector<platform::WindowId> own = ScreenCaptureService::vantorellExcludedWindows(content);

    const double scale = screen ? screen->devicePixelRatio() : 1.0;
    // The display in points: the size of the screen that shows it.
    const QSizeF displayPoints = displayOfScreen && screen ? QSizeF(screen->geometry().size())
                                                           : QSizeF(display->geometry.size()) / scale;
    const QRectF region = captureRegion(localSelectionRect, displayPoints);
    const QSize output(roundedToInt(region.width() * scale, 2, INT_MAX, 2),
                       roundedToInt(region.height() * scale, 2, INT_MAX, 2));
    const QPoint origin = display->geometry.topLeft();
    const QRect grabRect(origin + QPoint(flooredToInt(region.x() * scale, 0, INT_MAX, 0),
                                         flooredToInt(region.y() * scale, 0, INT_MAX, 0)),
                         output);
    const QPoint scrollPoint = origin + QPoint(roundedToInt(region.center().x() * scale, 0, INT_MAX, 0),
                                               roundedToInt(region.center().y() * scale, 0, INT_MAX, 0));
    input_.warpPointer(scrollPoint);
    co_await scheduler_.sleepFor(pointerSettle);
    checkStillThere();
    const int step = scrollStep(region.height());

    QList<QImage> frames;
    bool previousUnchanged = false;
    for (int index = 0; index < maxFrames; ++index) {
        if (cancelRequested_)
            throw cancelled();
        QImage capture = server().grabRegion(grabRect, own);
        if (capture.size() != output)
            capture = capture.scaled(output, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (!frames.isEmpty() &&
            (areFramesEffectivelyEqual(frames.back(), capture) || isTinyScroll(frames.back(), capture))) {
            if (previousUnchanged)
                break;
            previousUnchanged = true;
        } else {
            frames.append(std::move(capture));
            setCapturedFrameCount(int(frames.size()));
            previousUnchanged = false;
        }
        if (finishRequested_ || index == maxFrames - 1)
            break;
        dispatchSmoothScrollDown(step, scrollPoint);
        co_await scheduler_.sleepFor(scrollSettle);
        checkStillThere();
        if (finishRequested_)
            break;
        if (cancelRequested_)
            throw cancelled();
    }
    if (cancelRequested_)
        throw cancelled();
    if (frames.isEmpty())
        throw ScrollingCaptureError(ScrollingCaptureError::Kind::noFramesCaptured);
    setStatusText(stitchingText(int(frames.size())));

    const QFuture<StitchOutcome> stitching =
        QtConcurrent::run([frames = std::move(frames)]() -> StitchOutcome {
            try {
                return ScrollingStitcher::stitchWithMetrics(frames);
            } catch (...) {
                return std::current_exception();
            }
        });
    StitchOutcome outcome = co_await stitching;
    if (auto* error = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*error);
    co_return std::get<ScrollingStitcher::StitchResult>(std::move(outcome));
}

void ScrollingCaptureService::dispatchSmoothScrollDown(int totalPixels, const QPoint& at) {
    const int amount = -(totalPixels / eventsPerStep);
    scroller_.beginStep(at);
    for (int event = 0; event < eventsPerStep; ++event) {
        scroller_.scroll(amount);
        // The step's last notch is owed before the last pause, so that every notch has settled.
        if (event == eventsPerStep - 1)
            scroller_.endStep();
        if (blockingPause)
            blockingPause(eventPause);
    }
}

bool ScrollingCaptureService::areFramesEffectivelyEqual(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.width() <= 0 || a.height() <= 0)
        return false;
    const int width = std::min(a.width(), kThumbnailSide);
    const int height = std::min(a.height(), kThumbnailSide);
    const QImage ta = thumbnail(a, width, height);
    const QImage tb = thumbnail(b, width, height);
    if (ta.isNull() || tb.isNull())
        return false;
    std::int64_t sum = 0;
    for (int y = 0; y < height; ++y) {
        const uchar* ra = ta.constScanLine(y);
        const uchar* rb = tb.constScanLine(y);
        for (int x = 0; x < width * 4; x += 4)
            sum +=
                std::abs(ra[x] - rb[x]) + std::abs(ra[x + 1] - rb[x + 1]) + std::abs(ra[x + 2] - rb[x + 2]);
    }
    return double(sum) / (double(width) * height * 3.0) < kEqualBelow;
}

bool ScrollingCaptureService::isTinyScroll(const QImage& previous, const QImage& current) {
    if (previous.size() != current.size() || previous.height() <= 2 * kLargestTinyScroll)
        return false;
    const QImage a = previous.convertToFormat(QImage::Format_RGB32);
    const QImage b = current.convertToFormat(QImage::Format_RGB32);
    const int columnStep = std::max(1, a.width() / kThumbnailSide);
    // Fixed bands (a toolbar, a status line) stay in place; only the rows that changed say
    // how the content moved.
    std::vector<int> changed;
    for (int y = 0; y < a.height(); ++y)
        if (rowDifference(a, y, b, y, columnStep) >= kSameRowBelow)
            changed.push_back(y);
    if (changed.size() < 2 * kLargestTinyScroll)
        return false;
    for (int shift = 1; shift <= kLargestTinyScroll; ++shift) {
        int compared = 0;
        int matching = 0;
        for (const int y : changed) {
            if (y + shift >= a.height())
                continue;
            ++compared;
            matching += rowDifference(a, y + shift, b, y, columnStep) < kSameRowBelow;
        }
        if (compared > 0 && matching * 20 >= compared * 19)
            return true;
    }
    return false;
}

} // namespace vantorell
