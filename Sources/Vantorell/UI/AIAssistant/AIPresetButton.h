#pragma once

#include "VantorellCore/AI/LocalAIPreset.h"

#include <QAbstractButton>

namespace vantorell {

// One of the AI window's one-click presets: its symbol and name, a "Cloud" badge on the one that
// runs in the cloud, and a gold fill while it is the selected preset.
class AIPresetButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit AIPresetButton(LocalAIPreset preset, QWidget* parent = nullptr);

    LocalAIPreset preset() const { return preset_; }
    bool isSelectedLook() const { return selected_; }
    void setSelectedLook(bool selected);
    bool hasCloudBadge() const { return preset_ == LocalAIPreset::extractStructuredJSON; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont badgeFont() const;
    double badgeWidth() const;
    double contentWidth() const;

    LocalAIPreset preset_;
    bool selected_ = false;
};

} // namespace vantorell
