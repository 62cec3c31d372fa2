#pragma once

#include "VantorellCore/Preferences/RecordingOutputFormat.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace vantorell {

class AppPreferences;
class DaylightButton;

// One on/off option of the record options: a symbol and a label on a capsule, gold when on.
class RecordToggleChip : public QAbstractButton {
    Q_OBJECT
public:
    RecordToggleChip(const QString& label, const QString& symbol, bool active, QWidget* parent = nullptr);

    const QString& label() const { return label_; }
    const QString& symbol() const { return symbol_; }
    bool isActive() const { return active_; }
    void setState(const QString& symbol, bool active);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    QString symbol_;
    bool active_;
};

// One format of the format segment: white on gold when it is the current format.
class RecordFormatButton : public QAbstractButton {
    Q_OBJECT
public:
    RecordFormatButton(RecordingOutputFormat format, QWidget* parent = nullptr);

    RecordingOutputFormat format() const { return format_; }
    bool isCurrent() const { return current_; }
    void setCurrent(bool current);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RecordingOutputFormat format_;
    bool current_ = false;
};

// The recording options carried by the instruction bar in record mode: the format segment, the
// audio and microphone chips (MP4 only), the click and keystroke chips, and "Record Full Screen".
// Every control reads and writes the settings directly, so a choice is kept even when the
// selection is cancelled, and the bar follows changes made anywhere else.
class RecordOptionsBar : public QWidget {
    Q_OBJECT
public:
    RecordOptionsBar(AppPreferences& preferences, std::function<void()> onFullScreenRecord,
                     QWidget* parent = nullptr);

    // A toggle chip whose click runs `action`.
    static RecordToggleChip* recordToggleChip(const QString& label, const QString& symbol, bool active,
                                              std::function<void()> action, QWidget* parent = nullptr);

    RecordFormatButton* formatButton(RecordingOutputFormat format) const;
    RecordToggleChip* audioChip() const { return audio_; }
    RecordToggleChip* micChip() const { return mic_; }
    RecordToggleChip* clicksChip() const { return clicks_; }
    RecordToggleChip* keysChip() const { return keys_; }
    DaylightButton* fullScreenButton() const { return fullScreen_; }

private:
    void refresh();

    QPointer<AppPreferences> preferences_;
    QWidget* segment_ = nullptr;
    RecordFormatButton* mp4_ = nullptr;
    RecordFormatButton* gif_ = nullptr;
    RecordToggleChip* audio_ = nullptr;
    RecordToggleChip* mic_ = nullptr;
    RecordToggleChip* clicks_ = nullptr;
    RecordToggleChip* keys_ = nullptr;
    DaylightButton* fullScreen_ = nullptr;
};

} // namespace vantorell
