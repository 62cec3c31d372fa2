#pragma once

#include "Vantorell/UI/Common/CapsulePill.h"

#include <QAbstractButton>
#include <QLabel>

#include <functional>

namespace vantorell {

class ScreenRecorder;
class SymbolView;

// The pill's Stop button: a crimson square and "Stop" on a white capsule.
class RecordingStopButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit RecordingStopButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The format badge: crimson "MP4" or "GIF" on a white capsule.
class RecordingFormatBadge : public QLabel {
    Q_OBJECT
public:
    explicit RecordingFormatBadge(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The content of the recording pill: a pulsing white dot, the format badge, the elapsed time, the
// audio sources being taken and Stop, on a crimson capsule. It keeps no state of the recording:
// everything shown is the recorder's published value, read again whenever it changes. The pill
// can be dragged anywhere by its background.
class RecordingPillView : public CapsulePill {
    Q_OBJECT
public:
    RecordingPillView(ScreenRecorder& recorder, std::function<void()> onStop, QWidget* parent = nullptr);

    // Whole minutes and seconds, truncated: "00:59", "100:00". Negative and undefined times
    // show 00:00, and times too large to count are capped.
    static QString formattedTime(double elapsedSeconds);
    QString formattedTime() const;

    QLabel* badgeLabel() const { return badge_; }
    QLabel* timeLabel() const { return time_; }
    // The audio icons' group; hidden when no audio source is taken.
    QWidget* audioGroup() const { return audio_; }
    // The symbol names of the audio icons shown, in order.
    QStringList audioSymbols() const;
    RecordingStopButton* stopButton() const { return stop_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    ScreenRecorder& recorder_;
    RecordingFormatBadge* badge_ = nullptr;
    QLabel* time_ = nullptr;
    QWidget* audio_ = nullptr;
    SymbolView* speaker_ = nullptr;
    SymbolView* mic_ = nullptr;
    RecordingStopButton* stop_ = nullptr;
};

} // namespace vantorell
