#pragma once

#include "Vantorell/Commands/AppCommands.h"

#include <QStringList>

namespace vantorell::testing {

// Application commands that only note what was asked of them, one line per call.
class TestAppCommands : public AppCommands {
public:
    void showQuickCaptureBar() override { note(QStringLiteral("showQuickCaptureBar")); }
    void showQuickGuide() override { note(QStringLiteral("showQuickGuide")); }
    void showPreferences() override { note(QStringLiteral("showPreferences")); }
    void captureArea() override { note(QStringLiteral("captureArea")); }
    void captureWindow() override { note(QStringLiteral("captureWindow")); }
    void captureFullScreen() override { note(QStringLiteral("captureFullScreen")); }
    void captureOCR() override { note(QStringLiteral("captureOCR")); }
    void startScrollingCapture() override { note(QStringLiteral("startScrollingCapture")); }
    void startTimedCapture(int seconds, bool fullScreen) override {
        note(QStringLiteral("startTimedCapture(%1,%2)").arg(seconds).arg(fullScreen ? "true" : "false"));
    }
    void toggleRecording() override { note(QStringLiteral("toggleRecording")); }
    void copyHistoryItem(const CaptureHistoryItem& item) override {
        note(QStringLiteral("copyHistoryItem(%1)").arg(item.title()));
    }
    void openInAnnotator(const QImage& image) override {
        note(QStringLiteral("openInAnnotator(%1x%2)").arg(image.width()).arg(image.height()));
    }
    void pinImage(const QImage& image) override {
        note(QStringLiteral("pinImage(%1x%2)").arg(image.width()).arg(image.height()));
    }
    void clearHistory() override { note(QStringLiteral("clearHistory")); }
    void openLastCapture() override { note(QStringLiteral("openLastCapture")); }
    void requestQuit() override { note(QStringLiteral("requestQuit")); }

    QStringList calls;
    // Runs before each call is noted, to look at the state the command finds.
    std::function<void()> onCall;

private:
    void note(const QString& call) {
        if (onCall)
            onCall();
        calls.append(call);
    }
};

} // namespace vantorell::testing
