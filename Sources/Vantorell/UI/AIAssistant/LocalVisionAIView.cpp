#include "Vantorell/UI/AIAssistant/LocalVisionAIView.h"

#include "Vantorell/UI/AIAssistant/AIPresetButton.h"
#include "Vantorell/UI/AIAssistant/AIResultPanel.h"
#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/ElidedLabel.h"
#include "Vantorell/UI/Common/SymbolIcon.h"
#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/ThemedLabel.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vantorell {

namespace {

// The screenshot, fitted into the header's frame.
class ThumbnailView : public QWidget {
public:
    explicit ThumbnailView(const QImage& image, QWidget* parent = nullptr) : QWidget(parent), image_(image) {
        setFixedSize(84, 58);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath clip;
        clip.addRoundedRect(frame, 8, 8);
        painter.fillPath(clip, VantTheme::warmStoneCanvas());
        if (!image_.isNull()) {
            painter.save();
            painter.setClipPath(clip);
            const QSizeF fitted = QSizeF(image_.size()).scaled(frame.size(), Qt::KeepAspectRatio);
            const QRectF target(frame.center().x() - fitted.width() / 2.0,
                                frame.center().y() - fitted.height() / 2.0, fitted.width(), fitted.height());
            painter.drawImage(target, image_);
            painter.restore();
        }
        painter.setPen(QPen(VantTheme::hairlineBorder(), 1));
        painter.drawPath(clip);
    }

private:
    QImage image_;
};

// The round settings button in the header.
class GearButton : public QAbstractButton {
public:
    explicit GearButton(QWidget* parent = nullptr) : QAbstractButton(parent) {
        setFixedSize(28, 28);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TranslucentBackground);
        setAccessibleName(QStringLiteral("Preferences"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(isDown() ? VantTheme::warmStoneCanvas() : VantTheme::alabasterElevated());
        painter.setPen(QPen(VantTheme::hairlineBorder(), 1));
        painter.drawEllipse(circle);
        SymbolIcon::paint(painter, QStringLiteral("gearshape"), circle.adjusted(7, 7, -7, -7),
                          VantTheme::inkPrimary());
    }
};

QLabel* badgeLabel(const QFont& font) {
    auto* label = themedLabel({}, font, VantTheme::warmGoldDeep());
    label->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; border-radius: 8px; "
                                        "padding: 2px 7px; }")
                             .arg(VantTheme::warmGoldSoft().name(), VantTheme::warmGoldDeep().name()));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

} // namespace

LocalVisionAIView::LocalVisionAIView(std::shared_ptr<LocalVisionAIViewModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, VantTheme::alabasterSurface());
    palette.setColor(QPalette::WindowText, VantTheme::inkPrimary());
    setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(14);
    layout->addWidget(makeHeader());
    layout->addLayout(makePresetRow());
    layout->addLayout(makePromptRow());
    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, VantTheme::hairlineBorder());
    divider->setPalette(dividerPalette);
    layout->addWidget(divider);
    resultPanel_ = new AIResultPanel(model_);
    layout->addWidget(resultPanel_, 1);
    layout->addLayout(makeFooter());

    connect(model_.get(), &LocalVisionAIViewModel::changed, this, &LocalVisionAIView::render);
    render();
}

QWidget* LocalVisionAIView::makeHeader() {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new ThumbnailView(model_->image()));
    cloudTitleBlock_ = makeTitleBlock(true);
    localTitleBlock_ = makeTitleBlock(false);
    row->addWidget(cloudTitleBlock_, 1);
    row->addWidget(localTitleBlock_, 1);
    gear_ = new GearButton;
    gear_->setToolTip(QStringLiteral("Configure Optional Local Ollama / LM Studio Settings"));
    connect(gear_, &QAbstractButton::clicked, this, [this] { model_->openPreferences(); });
    row->addWidget(gear_, 0, Qt::AlignVCenter);
    return header;
}

QWidget* LocalVisionAIView::makeTitleBlock(bool cloud) {
    auto* block = new QWidget;
    auto* lines = new QVBoxLayout(block);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    lines->addStretch();

    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    first->addWidget(new SymbolView(cloud ? QStringLiteral("sparkles") : QStringLiteral("cpu"),
                                    VantTheme::warmGoldDeep(), 13));
    QLabel* title = themedLabel(cloud ? QStringLiteral("Cloud JSON Extraction (No Setup Required)")
                                      : QStringLiteral("Local Vision AI (Optional On-Device)"),
                                themeFont(13.5, FontWeight::Bold), VantTheme::inkPrimary());
    first->addWidget(title);
    first->addStretch();
    lines->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(6);
    if (cloud) {
        cloudTitle_ = title;
        cloudBadge_ = badgeLabel(themeFont(10.5, FontWeight::Semibold, FontDesign::Monospaced));
        second->addWidget(cloudBadge_);
        second->addStretch();
    } else {
        localTitle_ = title;
        localBadge_ = badgeLabel(themeFont(11, FontWeight::Semibold, FontDesign::Monospaced));
        second->addWidget(localBadge_);
        localEndpoint_ = new ElidedLabel({}, themeFont(10.5, FontWeight::Regular, FontDesign::Monospaced),
                                         VantTheme::inkSecondary());
        localEndpoint_->setElideMode(Qt::ElideMiddle);
        localEndpoint_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        second->addWidget(localEndpoint_, 1);
    }
    lines->addLayout(second);
    lines->addStretch();
    return block;
}

QLayout* LocalVisionAIView::makePresetRow() {
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    auto* caption = new QHBoxLayout;
    caption->addWidget(themedLabel(QStringLiteral("1-Click Vision Actions"),
                                   themeFont(11.5, FontWeight::Bold), VantTheme::inkSecondary()));
    caption->addStretch();
    caption->addWidget(themedLabel(QStringLiteral("Extract JSON runs in cloud \u2022 25/day free"),
                                   themeFont(10.5, FontWeight::Medium), VantTheme::inkSecondary()));
    column->addLayout(caption);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    for (const LocalAIPreset preset : LocalVisionAIViewModel::presetOrder) {
        auto* button = new AIPresetButton(preset);
        connect(button, &QAbstractButton::clicked, this, [this, preset] { model_->choosePreset(preset); });
        // Equal stretch: the three buttons share the row.
        buttons->addWidget(button, 1);
        presetButtons_ << button;
    }
    column->addLayout(buttons);
    return column;
}

QLayout* LocalVisionAIView::makePromptRow() {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    prompt_ = new QLineEdit;
    prompt_->setPlaceholderText(
        QStringLiteral("Or ask a custom question via local Ollama / LM Studio\u2026"));
    prompt_->setFont(themeFont(12.5));
    prompt_->setStyleSheet(
        QStringLiteral("QLineEdit { background-color: %1; color: %2; border: 1px solid %3; "
                       "border-radius: 8px; padding: 6px 9px; }")
            .arg(VantTheme::alabasterElevated().name(), VantTheme::inkPrimary().name(),
                 VantTheme::hairlineBorder().name()));
    connect(prompt_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_->setCustomPrompt(text); });
    connect(prompt_, &QLineEdit::returnPressed, this, [this] { model_->triggerPrimaryAction(); });
    row->addWidget(prompt_, 1);
    primary_ = new DaylightButton(DaylightButton::Kind::Primary);
    connect(primary_, &QAbstractButton::clicked, this, [this] { model_->triggerPrimaryAction(); });
    row->addWidget(primary_);
    return row;
}

QLayout* LocalVisionAIView::makeFooter() {
    auto* row = new QHBoxLayout;
    footer_ = new ElidedLabel({}, themeFont(11), VantTheme::inkSecondary());
    footer_->setElideMode(Qt::ElideMiddle);
    footer_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(footer_, 1);
    copy_ = new DaylightButton(DaylightButton::Kind::Primary);
    connect(copy_, &QAbstractButton::clicked, this, [this] { model_->copyResponse(); });
    row->addWidget(copy_);
    return row;
}

QSize LocalVisionAIView::minimumSizeHint() const {
    return QWidget::minimumSizeHint().expandedTo(QSize(500, 480));
}

bool LocalVisionAIView::showsCloudHeader() const {
    return !cloudTitleBlock_->isHidden();
}

QLabel* LocalVisionAIView::headerTitle() const {
    return showsCloudHeader() ? cloudTitle_ : localTitle_;
}

QLabel* LocalVisionAIView::headerBadge() const {
    return showsCloudHeader() ? cloudBadge_ : localBadge_;
}

void LocalVisionAIView::render() {
    const LocalVisionAIViewModel& model = *model_;
    const bool cloudLook = model.showsCloudLook();
    // Hide before showing: showing a child lays out its parent at once, and with both blocks shown
    // the header would ask for their joint width, which widens the window for good.
    (cloudLook ? localTitleBlock_ : cloudTitleBlock_)->setVisible(false);
    (cloudLook ? cloudTitleBlock_ : localTitleBlock_)->setVisible(true);
    cloudBadge_->setText(model.cloudBadgeText());
    localBadge_->setText(model.localBadgeText());
    localEndpoint_->setText(model.localEndpointText());

    for (AIPresetButton* button : presetButtons_) {
        button->setSelectedLook(model.highlightedPreset() == button->preset());
        button->setEnabled(!model.isLoading());
    }
    // Only what the model changed on its own (a preset clears the field) is written back, so the
    // cursor stays where the user types.
    if (prompt_->text() != model.customPrompt())
        prompt_->setText(model.customPrompt());
    primary_->setLabel(model.primaryButtonTitle());
    primary_->setEnabled(!model.isLoading());

    resultPanel_->render();

    switch (model.footerKind()) {
    case LocalVisionAIViewModel::FooterKind::quota:
        footer_->setFont(themeFont(11, FontWeight::Regular, FontDesign::Monospaced));
        break;
    case LocalVisionAIViewModel::FooterKind::cloudEndpoint:
        footer_->setFont(themeFont(10.5, FontWeight::Regular, FontDesign::Monospaced));
        break;
    case LocalVisionAIViewModel::FooterKind::localProvider:
        footer_->setFont(themeFont(11));
        break;
    }
    footer_->setText(model.footerText());
    copy_->setLabel(model.copyButtonTitle());
    copy_->setSymbol(model.copyButtonSymbol());
    copy_->setEnabled(model.canCopy());
}

} // namespace vantorell
