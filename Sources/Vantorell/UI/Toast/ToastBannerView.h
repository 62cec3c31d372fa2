#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace vantorell {

class DaylightButton;
class ElidedLabel;
class SymbolView;

// The banner of a toast: symbol, title, optional subtitle and optional action button on a raised
// card, centred in its panel.
class ToastBannerView : public QWidget {
    Q_OBJECT
public:
    struct Content {
        QString title;
        std::optional<QString> subtitle;
        QString symbol;
        bool isError = false;
        std::optional<QString> actionTitle;
    };

    ToastBannerView(const Content& content, std::function<void()> onAction, QWidget* parent = nullptr);

    bool isError() const { return isError_; }
    SymbolView* symbolView() const { return symbol_; }
    ElidedLabel* titleLabel() const { return title_; }
    // nullptr when the banner has no subtitle.
    ElidedLabel* subtitleLabel() const { return subtitle_; }
    // nullptr when the banner has no action.
    DaylightButton* actionButton() const { return action_; }
    // The painted card, in this view's coordinates.
    QRectF cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isError_;
    QHBoxLayout* row_ = nullptr;
    SymbolView* symbol_ = nullptr;
    ElidedLabel* title_ = nullptr;
    ElidedLabel* subtitle_ = nullptr;
    DaylightButton* action_ = nullptr;
};

} // namespace vantorell
