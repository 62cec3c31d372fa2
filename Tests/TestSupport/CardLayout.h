#pragma once

// Where a capture's card shows its buttons, for programs that click them from outside: the card's
// own layout, placed as the application places it.
#include "ManualScheduler.h"
#include "Vantorell/UI/Common/PanelPlacement.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayActionButton.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayCardView.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayTimerModel.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace vantorell::testing {

// The centre of the card's button titled `title` on a screen of `screenSize` with nothing reserved
// at its edges; null when the card has no such button.
inline QPoint cardButtonCentre(const QSize& screenSize, const QString& title) {
    ManualScheduler scheduler;
    QuickOverlayTimerModel timer(scheduler);
    QuickOverlayCardView card(QuickOverlayScreenshot{QImage(300, 200, QImage::Format_RGB32)}, std::nullopt,
                              timer, {}, scheduler);
    const QRect frame = PanelPlacement::quickOverlayCard(QRect(QPoint(0, 0), screenSize));
    card.setFixedSize(frame.size());
    card.show();
    for (const QuickOverlayActionButton* button : card.actionButtons())
        if (button->title() == title)
            return frame.topLeft() + button->geometry().center();
    return {};
}

} // namespace vantorell::testing
