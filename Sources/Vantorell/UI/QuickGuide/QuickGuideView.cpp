#include "Vantorell/UI/QuickGuide/QuickGuideView.h"

#include "Vantorell/UI/Common/AppActivationNotifier.h"
#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/HairlineDivider.h"
#include "Vantorell/UI/Common/LogoTile.h"
#include "Vantorell/UI/Common/SymbolIcon.h"
#include "Vantorell/UI/Common/TextLabel.h"
#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/ThemedLabel.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "VantorellCore/AI/CloudExtractJSONService.h"
#include "VantorellCore/Preferences/AppPreferences.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShowEvent>

namespace vantorell {

namespace {

constexpr const char* screenRecordingTitle = "Screen Recording";
constexpr const char* accessibilityTitle = "Accessibility";

// Gives `label` the capsule look of the guide's tags and badges.
void styleAsCapsule(TextLabel* label, const QColor& ink, const QColor& fill, int paddingX, int paddingY) {
    label->setContentsMargins(paddingX, paddingY, paddingX, paddingY);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ink);
    label->setPalette(palette);
    label->setCapsuleFill(fill);
}

QHBoxLayout* guideRow(int spacing, QWidget* owner = nullptr) {
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The guide's scrolled part. It draws nothing that depends on the keyboard focus (no frame, no
// focus ring), so taking or losing the focus, as it does when the window is activated, repaints
// nothing: QWidget's default would repaint every card under it.
class GuideScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void focusInEvent(QFocusEvent*) override {}
    void focusOutEvent(QFocusEvent*) override {}
};

} // namespace

PermissionBadgeCard::PermissionBadgeCard(const QString& title, const QString& buttonTitle,
                                         std::function<void()> action, QWidget* parent)
    : RoundedPanel(10, VantTheme::alabasterElevated(), VantTheme::warmGold(), 1.1, parent),
      iconSlot_(new QWidget(this)), badge_(new TextLabel({}, this)),
      subtitle_(themedLabel({}, themeFont(10.5), VantTheme::inkSecondary(), this)),
      button_(new DaylightButton(DaylightButton::Kind::Primary, buttonTitle, this)) {
    auto* layout = guideRow(10, this);
    layout->setContentsMargins(10, 10, 10, 10);
    iconSlot_->setFixedSize(22, 22);
    new QHBoxLayout(iconSlot_);
    iconSlot_->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(iconSlot_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleRow = guideRow(5);
    titleRow->addWidget(themedLabel(title, themeFont(12, FontWeight::Bold), VantTheme::inkPrimary(), this));
    titleRow->addWidget(badge_);
    titleRow->addStretch();
    texts->addLayout(titleRow);
    subtitle_->setWordWrap(true);
    texts->addWidget(subtitle_);
    layout->addLayout(texts, 1);
    layout->addSpacing(4);
    layout->addWidget(button_, 0, Qt::AlignVCenter);
    button_->setVisible(bool(action));
    connect(button_, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

void PermissionBadgeCard::setState(bool granted, const QString& subtitle) {
    // The guide asks again whenever it is shown or the application comes forward; a card that
    // already shows the answer is left as it is rather than built and laid out again.
    if (icon_ && granted == granted_ && subtitle == subtitle_->text())
        return;
    granted_ = granted;
    delete icon_;
    icon_ = new SymbolView(granted ? QStringLiteral("checkmark.shield.fill")
                                   : QStringLiteral("exclamationmark.shield.fill"),
                           granted ? VantTheme::successEmerald() : VantTheme::warmGoldDeep(), 20, iconSlot_);
    iconSlot_->layout()->addWidget(icon_);
    icon_->show();
    const QColor ink = granted ? VantTheme::successEmerald() : VantTheme::warmGoldDeep();
    const QColor fill =
        granted ? VantTheme::withAlpha(VantTheme::successEmerald(), 0.14) : VantTheme::warmGoldSoft();
    badge_->setTextFormat(Qt::PlainText);
    badge_->setFont(themeFont(9, FontWeight::Bold));
    badge_->setText(granted ? QStringLiteral("GRANTED") : QStringLiteral("NEEDED"));
    styleAsCapsule(badge_, ink, fill, 5, 1);
    subtitle_->setText(subtitle);
    setColours(VantTheme::alabasterElevated(),
               granted ? VantTheme::withAlpha(VantTheme::successEmerald(), 0.42) : VantTheme::warmGold());
}

QString PermissionBadgeCard::symbolName() const {
    return icon_ ? icon_->symbolName() : QString();
}

QString PermissionBadgeCard::badgeText() const {
    return badge_->text();
}

QString PermissionBadgeCard::subtitle() const {
    return subtitle_->text();
}

QuickGuideView::QuickGuideView(AppPreferences& preferences, PermissionAccess permissions,
                               AppActivationNotifier* activation, std::function<void()> onClose,
                               QWidget* parent)
    : QWidget(parent), preferences_(preferences), permissions_(std::move(permissions)),
      onClose_(std::move(onClose)), hasScreenPermission_(permissions_.hasScreenPermission()),
      hasAccessibilityPermission_(permissions_.hasAccessibilityPermission()),
      featureCards_(GuideFeatureCard::builtInCards(CloudExtractJSONService::defaultEndpoint().host())) {
    setFixedSize(viewWidth, viewHeight);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, VantTheme::alabasterSurface());
    palette.setColor(QPalette::WindowText, VantTheme::inkPrimary());
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(hairlineDivider(Qt::Horizontal, this));
    column->addWidget(makeContent(), 1);
    column->addWidget(hairlineDivider(Qt::Horizontal, this));
    column->addWidget(makeFooter());
    showPermissions();

    if (activation)
        connect(activation, &AppActivationNotifier::activated, this,
                &QuickGuideView::refreshPermissions);
}

QWidget* QuickGuideView::makeHeader() {
    auto* header = new QWidget(this);
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(20, 16, 20, 12);
    layout->setSpacing(12);

    auto* titleRow = guideRow(12);
    titleRow->addWidget(
        new LogoTile({44, 12, 21, QColor::fromRgbF(0.965f, 0.835f, 0.42f), 0.26, 4, 2}, header));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(themedLabel(QStringLiteral("Welcome to Vantorell v2.1"), themeFont(19, FontWeight::Bold),
                                 VantTheme::inkPrimary(), header));
    QLabel* subtitle =
        themedLabel(QStringLiteral("Launch Vantorell again anytime for the 1-Click Quick-Capture "
                                   "Bar \u2014 zero keyboard shortcuts required."),
                    themeFont(12.5), VantTheme::inkSecondary(), header);
    subtitle->setWordWrap(true);
    texts->addWidget(subtitle);
    titleRow->addLayout(texts, 1);
    refreshButton_ =
        new DaylightButton(DaylightButton::Kind::Secondary, QStringLiteral("Refresh Status"), header);
    titleRow->addWidget(refreshButton_, 0, Qt::AlignVCenter);
    // The status can only change where the system has settings that change it.
    refreshButton_->setVisible(bool(permissions_.openScreenRecordingSettings) ||
                               bool(permissions_.openAccessibilitySettings));
    connect(refreshButton_, &QAbstractButton::clicked, this, &QuickGuideView::refreshPermissions);
    layout->addLayout(titleRow);

    auto* permissionRow = guideRow(10);
    screenCard_ =
        permissionBadgeCard(QString::fromLatin1(screenRecordingTitle), {}, hasScreenPermission_,
                            QStringLiteral("Open Settings"), permissions_.openScreenRecordingSettings);
    accessibilityCard_ =
        permissionBadgeCard(QString::fromLatin1(accessibilityTitle), {}, hasAccessibilityPermission_,
                            QStringLiteral("Open Settings"), permissions_.openAccessibilitySettings);
    permissionRow->addWidget(screenCard_, 1);
    permissionRow->addWidget(accessibilityCard_, 1);
    layout->addLayout(permissionRow);
    return header;
}

QWidget* QuickGuideView::makeContent() {
    auto* scroll = new GuideScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette palette = scroll->palette();
    palette.setColor(QPalette::Window, VantTheme::withAlpha(VantTheme::warmStoneCanvas(), 0.55));
    scroll->viewport()->setPalette(palette);
    scroll->viewport()->setAutoFillBackground(true);

    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(18, 18, 18, 18);
    stack->setSpacing(14);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    for (std::size_t index = 0; index < featureCards_.size(); ++index) {
        QWidget* card = featureCardView(featureCards_[index]);
        cardViews_.append(card);
        grid->addWidget(card, int(index / 2), int(index % 2));
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    stack->addLayout(grid);

    auto* shortcuts = new RoundedPanel(11, VantTheme::alabasterElevated(), VantTheme::hairlineBorder());
    auto* shortcutsLayout = new QVBoxLayout(shortcuts);
    shortcutsLayout->setContentsMargins(12, 12, 12, 12);
    shortcutsLayout->setSpacing(8);
    auto* titleRow = guideRow(8);
    titleRow->addWidget(themedLabel(QStringLiteral("Optional Global Keyboard Shortcuts"),
                                    themeFont(12.5, FontWeight::Bold), VantTheme::inkPrimary()));
    titleRow->addWidget(themedLabel(QStringLiteral("(Every tool is also 1-click on the Quick-Capture Bar)"),
                                    themeFont(11), VantTheme::inkSecondary()));
    titleRow->addStretch();
    shortcutsLayout->addLayout(titleRow);
    auto* chips = guideRow(8);
    for (const GuideShortcut& shortcut : GuideShortcut::globalHotkeys())
        chips->addWidget(shortcutChip(shortcut.label, shortcut.keys), 1);
    shortcutsLayout->addLayout(chips);
    stack->addWidget(shortcuts);
    stack->addStretch();

    scroll->setWidget(content);
    return scroll;
}

QWidget* QuickGuideView::makeFooter() {
    auto* footer = new QWidget(this);
    auto* layout = guideRow(8, footer);
    layout->setContentsMargins(20, 12, 20, 12);
    startupBox_ = new QCheckBox(QStringLiteral("Do not show on startup"), footer);
    startupBox_->setFont(themeFont(12.5, FontWeight::Medium));
    startupBox_->setChecked(!preferences_.showQuickGuideOnStartup());
    connect(startupBox_, &QCheckBox::clicked, this,
            [this](bool checked) { preferences_.setShowQuickGuideOnStartup(!checked); });
    connect(&preferences_, &AppPreferences::showQuickGuideOnStartupChanged, startupBox_,
            [this] { startupBox_->setChecked(!preferences_.showQuickGuideOnStartup()); });
    layout->addWidget(startupBox_);
    layout->addStretch();
    getStarted_ = new DaylightButton(DaylightButton::Kind::Primary, QStringLiteral("Get Started"), footer);
    connect(getStarted_, &QAbstractButton::clicked, this, [this] {
        if (onClose_)
            onClose_();
    });
    layout->addWidget(getStarted_);
    return footer;
}

PermissionBadgeCard* QuickGuideView::permissionBadgeCard(const QString& title, const QString& subtitle,
                                                         bool granted, const QString& buttonTitle,
                                                         std::function<void()> action) {
    auto* card = new PermissionBadgeCard(title, buttonTitle, std::move(action));
    card->setState(granted, subtitle);
    return card;
}

QWidget* QuickGuideView::featureCardView(const GuideFeatureCard& card) {
    auto* view = new RoundedPanel(11, VantTheme::alabasterElevated(), VantTheme::hairlineBorder());
    view->setMinimumHeight(minimumCardHeight);
    auto* layout = guideRow(10, view);
    layout->setContentsMargins(11, 11, 11, 11);
    layout->setAlignment(Qt::AlignTop);

    auto* tile = new RoundedPanel(9, VantTheme::warmGoldSoft(), VantTheme::warmGoldSoft(), 0.0, view);
    tile->setFixedSize(34, 34);
    auto* tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(new SymbolView(card.symbol, VantTheme::warmGoldDeep(), 17, tile), 0,
                          Qt::AlignCenter);
    layout->addWidget(tile, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleRow = guideRow(6);
    QLabel* title = themedLabel(card.title, themeFont(12.5, FontWeight::Bold), VantTheme::inkPrimary(), view);
    title->setWordWrap(true);
    title->setObjectName(QStringLiteral("title"));
    titleRow->addWidget(title, 1, Qt::AlignTop);
    if (card.tag) {
        auto* tag = new TextLabel(*card.tag, view);
        tag->setTextFormat(Qt::PlainText);
        tag->setFont(themeFont(9.5, FontWeight::Semibold, FontDesign::Monospaced));
        styleAsCapsule(tag, VantTheme::warmGoldDeep(), VantTheme::withAlpha(VantTheme::warmGoldSoft(), 0.8),
                       5, 2);
        tag->setObjectName(QStringLiteral("tag"));
        titleRow->addSpacing(2);
        titleRow->addWidget(tag, 0, Qt::AlignTop);
    }
    texts->addLayout(titleRow);
    QLabel* description = themedLabel(card.description, themeFont(11.5), VantTheme::inkSecondary(), view);
    description->setWordWrap(true);
    description->setObjectName(QStringLiteral("description"));
    texts->addWidget(description);
    texts->addStretch();
    layout->addLayout(texts, 1);
    return view;
}

QWidget* QuickGuideView::shortcutChip(const QString& label, const QString& keys) {
    auto* chip = new RoundedPanel(8, VantTheme::alabasterSurface(), VantTheme::hairlineBorder());
    auto* layout = new QVBoxLayout(chip);
    layout->setContentsMargins(4, 6, 4, 6);
    layout->setSpacing(2);
    QLabel* keysLabel = themedLabel(keys, themeFont(11.5, FontWeight::Bold, FontDesign::Monospaced),
                                    VantTheme::warmGoldDeep(), chip);
    keysLabel->setObjectName(QStringLiteral("keys"));
    QLabel* title = themedLabel(label, themeFont(10, FontWeight::Medium), VantTheme::inkSecondary(), chip);
    title->setObjectName(QStringLiteral("label"));
    layout->addWidget(keysLabel, 0, Qt::AlignHCenter);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    return chip;
}

void QuickGuideView::refreshPermissions() {
    hasScreenPermission_ = permissions_.hasScreenPermission();
    hasAccessibilityPermission_ = permissions_.hasAccessibilityPermission();
    showPermissions();
}

void QuickGuideView::showPermissions() {
    screenCard_->setState(hasScreenPermission_, hasScreenPermission_
                                                    ? QStringLiteral("Ready for captures, OCR & video")
                                                    : QStringLiteral("Required for all screen captures"));
    accessibilityCard_->setState(hasAccessibilityPermission_,
                                 hasAccessibilityPermission_
                                     ? QStringLiteral("Ready for Scrolling & Keystroke HUD")
                                     : QStringLiteral("Needed for Auto-Scroll & Keystroke HUD"));
}

void QuickGuideView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        refreshPermissions();
}

} // namespace vantorell
