#pragma once

#include "Platform/Media/MediaSample.h"
#include "Vantorell/Services/Capture/DisplaySnapshot.h"

#include <QPointer>
#include <QRectF>
#include <QScreen>

#include <optional>
#include <variant>

namespace vantorell {

// How an area selection ended. Screens are held weakly: a display can be unplugged while the
// caller still holds the outcome.
struct AreaSelectionOutcome {
    // A dragged rectangle in the screen's own points, origin at its top-left corner, at least
    // 6 x 6. It is not clipped to the screen: a drag may leave its display.
    struct Area {
        QPointer<QScreen> screen;
        // The frozen image the drag was made over; none over the live screen.
        std::optional<DisplaySnapshot> snapshot;
        QRectF localRect;
    };
    // The whole of one screen (record mode only).
    struct FullScreen {
        QPointer<QScreen> screen;
    };
    struct Cancelled {};

    using Kind = std::variant<Area, FullScreen, Cancelled>;
    Kind kind;
    // When the user ended the selection (the release, the key press), on the capture clock
    // (steadyClockMicroseconds); none when that is not known. Handling the event may come well
    // after it on a busy machine, and a recording counts from the user's moment.
    std::optional<platform::MediaTime> endedAt = std::nullopt;
};

} // namespace vantorell
