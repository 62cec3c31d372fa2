#include "Vantorell/Services/Scrolling/ScrollingCaptureService.h"

#include "Vantorell/Services/Capture/ScreenCaptureError.h"
#include "Vantorell/Services/Capture/ScreenCaptureService.h"
#include "Vantorell/Services/Capture/ScreenCoordinateHelper.h"
#include "Vantorell/Services/Input/AccessibilityPermissionService.h"
#include "VantorellCore/Stitching/PixelRows.h"
#include "VantorellCore/Support/PoolThread.h"
#include "VantorellCore/Support/Rounding.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <utility>

namespace vantorell {

namespace {

// The edge of a display a region may not start closer to.
constexpr double kEdgeMargin = 20.0;
constexpr int kSampledColumns = 64;
// A change that leaves the content in place (a caret, a clock) touches at most this share (1/n) of
// the rows.
constexpr int kMostRowsOfALocalChange = 4;
// The share (1/n) of changed rows a shift may leave unexplained and still be the content moving.
constexpr int kUnexplainedRowsOfAMove = 10;
// Rows whose sampled pixels differ by less than this are the same rows.
constexpr double kSameRowBelow = 2.0;
constexpr int kLargestTinyScroll = 3;

QString stitchingText(int frames) {
    return frames == 1 ? QStringLiteral("Stitching 1 frame\u2026")
                       : QStringLiteral("Stitching %1 frames\u2026").arg(frames);
}

// Whether the rows that changed between two frames are the content moving up by some rows: each
// changed row of `after` shows a row further down in `before`, and each changed row of `before`
// shows up higher in `after` (rows that left the frame or entered it are not asked). A sparse
// page that scrolled changes few rows but passes; a caret or a clock does not, since its new
// pixels were nowhere else.
bool rowsMovedTogether(const PixelRows& before, const PixelRows& after, const std::vector<int>& changed) {
    const int height = before.height();
    const auto unexplainedAllowed = std::int64_t(changed.size()) / kUnexplainedRowsOfAMove;
    for (int shift = 1; shift < height; ++shift) {
        std::int64_t unexplained = 0;
        std::int64_t asked = 0;
        for (const int y : changed) {
            const bool below = y + shift < height;
            const bool above = y - shift >= 0;
            if (!below && !above)
                continue;
            ++asked;
            if ((below && !PixelRows::sameRow(after, y, before, y + shift)) ||
                (above && !PixelRows::sameRow(before, y, after, y - shift))) {
                if (++unexplained > unexplainedAllowed)
                    break;
            }
        }
        if (unexplained <= unexplainedAllowed && asked * 2 >= std::int64_t(changed.size()))
            return true;
    }
    return false;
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

    const platform::DesktopContent content = server().desktopContent();
    const platform::Display* display = ScreenCaptureService::displayShowing(screen, content.displays);
    const bool displayOfScreen = display != nullptr;
    if (!display && !content.displays.empty())
        display = &content.displays.front();
    if (!display)
        throw ScreenCaptureError::noDisplayFound();
    const std::vector<platform::WindowId> own = ScreenCaptureService::vantorellExcludedWindows(content);

    const double scale = screen ? screen->devicePixelRatio() : 1.0;
    const QSizeF displayPoints = ScreenCaptureService::displayPoints(
        *display, content.displays, scale, displayOfScreen ? QList<QScreen*>{screen} : QList<QScreen*>{});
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
    const auto grab = [&] {
        QImage capture = server().grabRegion(grabRect, own);
        if (capture.size() != output)
            capture = capture.scaled(output, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return capture;
    };
    const auto unmoved = [&frames](const QImage& capture) {
        return areFramesEffectivelyEqual(frames.back(), capture) || isTinyScroll(frames.back(), capture);
    };
    bool previousUnchanged = false;
    // The longest a move of this page has taken to show: a machine that is busy now stays busy for a
    // while, so a page without a move is waited for a few times that long before it counts as ended.
    Millis slowestMove{0};
    for (int index = 0; index < maxFrames; ++index) {
        if (cancelRequested_)
            throw cancelled();
        QImage capture = grab();
        bool unchanged = !frames.isEmpty() && unmoved(capture);
        // After a step, the page is taken as it is once it has settled. A page that showed no move
        // after the step before has had its wait; it is only asked once more.
        if (!frames.isEmpty() && !(unchanged && previousUnchanged)) {
            const Millis limit =
                std::min(std::max(redrawWait, slowestMove * slowMoveFactor), longestRedrawWait);
            for (Millis waited{0}; waited < limit && !finishRequested_ && !cancelRequested_;
                 waited += redrawPoll) {
                co_await scheduler_.sleepFor(redrawPoll);
                checkStillThere();
                QImage again = grab();
                if (unchanged) {
                    if (unmoved(again))
                        continue;
                    unchanged = false;
                    slowestMove = std::max(slowestMove, waited + redrawPoll);
                } else if (again == capture) {
                    // Every pixel: a pager draws its prompt after its lines.
                    break;
                }
                capture = std::move(again);
            }
        }
        if (cancelRequested_)
            throw cancelled();
        if (unchanged) {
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

    QCoro::Task<ScrollingStitcher::StitchResult> stitching = PoolThread::task(
        [frames = std::move(frames)] { return ScrollingStitcher::stitchWithMetrics(frames); });
    co_return co_await std::move(stitching);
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
    const std::optional<PixelRows> before = PixelRows::of(a);
    const std::optional<PixelRows> after = PixelRows::of(b);
    if (!before || !after)
        return false;
    const int height = before->height();
    std::vector<int> changed;
    for (int y = 0; y < height; ++y) {
        if (!PixelRows::sameRow(*before, y, *after, y))
            changed.push_back(y);
    }
    if (changed.empty())
        return true;
    // Content that moved changes most rows; a caret, a clock or a hover mark only a few.
    if (std::int64_t(changed.size()) * kMostRowsOfALocalChange > height)
        return false;
    return !rowsMovedTogether(*before, *after, changed);
}

bool ScrollingCaptureService::isTinyScroll(const QImage& previous, const QImage& current) {
    if (previous.size() != current.size() || previous.height() <= 2 * kLargestTinyScroll)
        return false;
    const QImage a = previous.convertToFormat(QImage::Format_RGB32);
    const QImage b = current.convertToFormat(QImage::Format_RGB32);
    const int columnStep = std::max(1, a.width() / kSampledColumns);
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
