#pragma once

// What the tests of a capture flow stand on: the capture stage and the parts around it, on a test
// display server and a manual clock, with preferences of the test's own.
#include "App/CaptureTestSupport.h"
#include "ManualScheduler.h"
#include "TestDisplayServer.h"
#include "Vantorell/Flows/CaptureErrorReporter.h"
#include "Vantorell/Flows/CapturePresenter.h"
#include "Vantorell/Flows/CaptureStage.h"
#include "Vantorell/Services/Capture/ScreenCaptureService.h"
#include "Vantorell/Services/Capture/ScreenCoordinateHelper.h"
#include "Vantorell/Services/Input/AccessibilityPermissionService.h"
#include "Vantorell/UI/AreaSelection/AreaSelectionController.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayController.h"
#include "Vantorell/UI/Toast/ToastController.h"
#include "VantorellCore/History/CaptureHistoryStore.h"
#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Preferences/InMemorySettingsStore.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace vantorell::testing {

class CaptureStageTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppPreferences::overrideShared(&preferences);
        preferences.setAutoDismissOverlay(false);
    }
    void TearDown() override {
        areaSelection.cancelSilently();
        card.hide();
        toasts.hide();
        AppPreferences::overrideShared(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Every screen of the application as one of the server's displays, numbered from 1.
    void addEveryScreen() {
        for (QScreen* screen : QGuiApplication::screens())
            server.content.displays.push_back(
                platform::Display{platform::DisplayId(server.content.displays.size() + 1), screen->name(),
                                  ScreenCoordinateHelper::deviceGeometry(screen)});
    }

    // The titles of the history's captures, newest first.
    QStringList historyTitles() const {
        QStringList titles;
        for (const CaptureHistoryItem& item : history.items())
            titles << item.title();
        return titles;
    }

    AppPreferences preferences{std::make_shared<InMemorySettingsStore>()};
    ManualScheduler scheduler;
    ScopedSharedScheduler useScheduler{scheduler};
    TestDisplayServer server;
    ScreenCaptureService captureService{&server};
    AccessibilityPermissionService accessibility{&server};
    CaptureHistoryStore history{15};
    AreaSelectionController areaSelection{preferences};
    ToastController toasts{scheduler};
    QuickOverlayController card{scheduler};
    RecordingRevealer revealer;
    CapturePresenter presenter{history, card, toasts, revealer, preferences};
    CaptureErrorReporter errors{toasts, captureService, accessibility};
    CaptureStage stage{captureService, areaSelection, card, errors, scheduler};
};

} // namespace vantorell::testing
