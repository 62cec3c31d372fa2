#pragma once

#include "ManualScheduler.h"
#include "Vantorell/Services/Output/FileRevealer.h"
#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/ElidedLabel.h"
#include "Vantorell/UI/Common/SymbolIcon.h"
#include "Vantorell/UI/Toast/ToastBannerView.h"
#include "Vantorell/UI/Toast/ToastController.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <vector>

namespace vantorell::testing {

// What a toast banner shows, read from the banner on screen.
struct SeenToast {
    QString title;
    std::optional<QString> subtitle;
    QString symbol;
    bool isError = false;
    std::optional<QString> action;

    bool operator==(const SeenToast&) const = default;
};

inline void PrintTo(const SeenToast& toast, std::ostream* out) {
    *out << "{" << toast.title.toStdString() << " / " << toast.subtitle.value_or("<none>").toStdString()
         << " / " << toast.symbol.toStdString() << " / " << (toast.isError ? "error" : "no error") << " / "
         << toast.action.value_or("<no action>").toStdString() << "}";
}

inline std::optional<SeenToast> shownToast(const ToastController& toasts) {
    const ToastBannerView* banner = toasts.bannerView();
    if (!toasts.panel() || !banner)
        return std::nullopt;
    SeenToast seen;
    seen.title = banner->titleLabel()->text();
    if (banner->subtitleLabel())
        seen.subtitle = banner->subtitleLabel()->text();
    seen.symbol = banner->symbolView()->symbolName();
    seen.isError = banner->isError();
    if (banner->actionButton())
        seen.action = banner->actionButton()->label();
    return seen;
}

// Whether the toast on screen leaves exactly `seconds` from now: still there a millisecond
// before, gone at the time. Moves the clock on by `seconds`.
inline ::testing::AssertionResult staysFor(ToastController& toasts, ManualScheduler& scheduler,
                                           double seconds) {
    const Millis duration(std::llround(seconds * 1000.0));
    if (!toasts.panel())
        return ::testing::AssertionFailure() << "no toast on screen";
    scheduler.advance(duration - Millis(1));
    if (!toasts.panel())
        return ::testing::AssertionFailure() << "gone before " << seconds << " s";
    scheduler.advance(Millis(1));
    if (toasts.panel())
        return ::testing::AssertionFailure() << "still there after " << seconds << " s";
    return ::testing::AssertionSuccess();
}

// Remembers the files it was asked to show.
class RecordingRevealer final : public FileRevealer {
public:
    void reveal(const QUrl& file) override { revealed.push_back(file); }
    std::vector<QUrl> revealed;
};

} // namespace vantorell::testing
