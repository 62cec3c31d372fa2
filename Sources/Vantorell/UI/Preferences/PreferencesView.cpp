#include "Vantorell/UI/Preferences/PreferencesView.h"

#include "Platform/Desktop/LoginItemService.h"
#include "Vantorell/UI/Common/AppActivationNotifier.h"
#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/HairlineDivider.h"
#include "Vantorell/UI/Common/LogoTile.h"
#include "Vantorell/UI/Common/RoundedPanel.h"
#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/ThemedLabel.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "Vantorell/UI/Preferences/ModelChip.h"
#include "Vantorell/UI/Preferences/PathBox.h"
#include "Vantorell/UI/Preferences/SegmentedPicker.h"
#include "VantorellCore/Preferences/AppPreferences.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QShowEvent>

namespace vantorell {

namespace {

QFont sectionTitleFont() {
    return themeFont(12.5, FontWeight::Bold);
}

void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

class StatusDot : public QWidget {
public:
    explicit StatusDot(QWidget* parent) : QWidget(parent) { setFixedSize(8, 8); }
    QColor colour;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(rect()));
    }
};

QHBoxLayout* row(int spacing) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

const QString PreferencesView::registeredNote = QStringLiteral("Registered with Autostart.");
const QString PreferencesView::removedNote = QStringLiteral("Removed from Autostart.");

QString PreferencesView::loginFailureNote(const QString& error) {
    return QStringLiteral("Launch at Login could not be changed (") + error + QStringLiteral(").");
}

PermissionRow::PermissionRow(const QString& title, std::function<void()> action, QWidget* parent)
    : QWidget(parent), dot_(new StatusDot(this)),
      detail_(themedLabel({}, themeFont(11.5), VantTheme::inkSecondary(), this)),
      button_(new DaylightButton(DaylightButton::Kind::Primary, QStringLiteral("Open Settings"), this)) {
    auto* layout = row(8);
    setLayout(layout);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(themedLabel(title, themeFont(12, FontWeight::Bold), VantTheme::inkPrimary(), this));
    auto* status = row(6);
    status->addWidget(dot_, 0, Qt::AlignVCenter);
    status->addWidget(detail_);
    status->addStretch();
    texts->addLayout(status);
    layout->addLayout(texts, 1);
    layout->addWidget(button_, 0, Qt::AlignVCenter);
    button_->setVisible(bool(action));
    connect(button_, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

void PermissionRow::setState(bool granted, const QString& detail) {
    granted_ = granted;
    static_cast<StatusDot*>(dot_)->colour = granted ? VantTheme::successEmerald() : VantTheme::warmGold();
    dot_->update();
    detail_->setText(detail);
}

QString PermissionRow::detail() const {
    return detail_->text();
}

QColor PermissionRow::dotColour() const {
    return static_cast<StatusDot*>(dot_)->colour;
}

PreferencesView::PreferencesView(PreferencesEnvironment environment, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)), preferences_(*environment_.preferences) {
    hasScreenPermission_ = environment_.permissions.hasScreenPermission();
    hasAccessibilityPermission_ = environment_.permissions.hasAccessibilityPermission();

    setFixedSize(viewWidth, viewHeight);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, VantTheme::alabasterSurface());
    palette.setColor(QPalette::Base, VantTheme::alabasterElevated());
    palette.setColor(QPalette::Text, VantTheme::inkPrimary());
    palette.setColor(QPalette::WindowText, VantTheme::inkPrimary());
    setPalette(palette);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(scroll);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);

    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->addWidget(makeHeader());
    column->addWidget(hairlineDivider(Qt::Horizontal, content));
    addSaveFolderSection(column);
    addCaptureSection(column);
    column->addWidget(hairlineDivider(Qt::Horizontal, content));
    addLocalAISection(column);
    column->addWidget(hairlineDivider(Qt::Horizontal, content));
    addPermissionsSection(column);
    column->addStretch();

    showPreferences();
    showSystemStates();
    connect(&preferences_, &AppPreferences::changed, this, &PreferencesView::showPreferences);
    connect(&preferences_, &AppPreferences::localAIProviderChanged, this, &PreferencesView::rebuildChips);
    if (environment_.activation)
        connect(environment_.activation, &AppActivationNotifier::activated, this,
                &PreferencesView::refreshSystemStates);
}

QWidget* PreferencesView::makeHeader() {
    auto* header = new QWidget;
    auto* layout = row(12);
    header->setLayout(layout);
    layout->addWidget(new LogoTile({40, 10, 20, QColor::fromRgbF(0.96f, 0.85f, 0.51f)}, header));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(themedLabel(QStringLiteral("Vantorell v2.1"), themeFont(16, FontWeight::Bold),
                                 VantTheme::inkPrimary(), header));
    texts->addWidget(themedLabel(QStringLiteral("Tessoral  \u2022  Native Linux Capture, Stitch & Local AI"),
                                 themeFont(11.5), VantTheme::inkSecondary(), header));
    layout->addLayout(texts);
    layout->addStretch();
    return header;
}

void PreferencesView::addSaveFolderSection(QVBoxLayout* column) {
    auto* section = new QVBoxLayout;
    section->setSpacing(8);
    section->addWidget(
        themedLabel(QStringLiteral("Save Folder"), sectionTitleFont(), VantTheme::inkPrimary()));
    auto* folderRow = row(8);
    pathBox_ = new PathBox;
    chooseButton_ = new DaylightButton(DaylightButton::Kind::Secondary, QStringLiteral("Choose\u2026"));
    revealButton_ = new DaylightButton(DaylightButton::Kind::Secondary, QStringLiteral("Reveal"));
    folderRow->addWidget(pathBox_, 1);
    folderRow->addWidget(chooseButton_);
    folderRow->addWidget(revealButton_);
    section->addLayout(folderRow);
    column->addLayout(section);
    connect(chooseButton_, &QAbstractButton::clicked, this, &PreferencesView::chooseSaveFolder);
    connect(revealButton_, &QAbstractButton::clicked, this, &PreferencesView::revealSaveFolder);
}

QCheckBox* PreferencesView::addToggle(QVBoxLayout* column, const QString& label,
                                      bool (AppPreferences::*read)() const,
                                      void (AppPreferences::*write)(bool)) {
    auto* box = new QCheckBox(label);
    box->setFont(themeFont(12.5));
    setTextColour(box, VantTheme::inkPrimary());
    column->addWidget(box);
    if (read) {
        toggles_.append({box, read});
        connect(box, &QCheckBox::clicked, this,
                [preferences = &preferences_, write](bool checked) { (preferences->*write)(checked); });
    }
    return box;
}

void PreferencesView::addCaptureSection(QVBoxLayout* column) {
    auto* section = new QVBoxLayout;
    section->setSpacing(8);
    section->addWidget(
        themedLabel(QStringLiteral("Capture & Recording"), sectionTitleFont(), VantTheme::inkPrimary()));

    launchBox_ = addToggle(section, QStringLiteral("Launch Vantorell at Login"), nullptr, nullptr);
    // Only the user's click changes the registration; the refresh sets the box quietly.
    connect(launchBox_, &QCheckBox::clicked, this, &PreferencesView::setLaunchAtLogin);
    note_ = themedLabel({}, themeFont(11), VantTheme::inkSecondary());
    note_->setWordWrap(true);
    note_->hide();
    section->addWidget(note_);

    addToggle(section, QStringLiteral("Auto-dismiss Quick Overlay after 10 seconds (pauses on hover)"),
              &AppPreferences::autoDismissOverlay, &AppPreferences::setAutoDismissOverlay);
    addToggle(section, QStringLiteral("Automatically copy screenshots to clipboard on capture"),
              &AppPreferences::autoCopyOnCapture, &AppPreferences::setAutoCopyOnCapture);

    auto* formatRow = row(12);
    formatRow->addWidget(
        themedLabel(QStringLiteral("Default Recording Format:"), themeFont(12.5), VantTheme::inkPrimary()));
    QStringList formats;
    for (RecordingOutputFormat format : EnumCases<RecordingOutputFormat>::all)
        formats << displayName(format);
    formatPicker_ = new SegmentedPicker(formats, 130);
    formatRow->addWidget(formatPicker_);
    formatRow->addStretch();
    section->addLayout(formatRow);
    connect(formatPicker_, &SegmentedPicker::chosen, this, [this](int index) {
        preferences_.setRecordingFormat(EnumCases<RecordingOutputFormat>::all.at(std::size_t(index)));
    });

    addToggle(section, QStringLiteral("Include System Audio in MP4 recordings"),
              &AppPreferences::recordSystemAudio, &AppPreferences::setRecordSystemAudio);
    addToggle(section, QStringLiteral("Include Microphone in MP4 recordings"),
              &AppPreferences::recordMicrophone, &AppPreferences::setRecordMicrophone);
    addToggle(section, QStringLiteral("Show Warm Gold Click Highlights during recordings"),
              &AppPreferences::recordClickHighlights, &AppPreferences::setRecordClickHighlights);
    addToggle(section, QStringLiteral("Show Keystroke HUD pill during recordings"),
              &AppPreferences::recordKeystrokeHUD, &AppPreferences::setRecordKeystrokeHUD);
    column->addLayout(section);
}

QLineEdit* PreferencesView::makeField(const QString& placeholder,
                                      void (AppPreferences::*write)(const QString&)) {
    auto* field = new QLineEdit;
    field->setFrame(false);
    field->setFont(themeFont(11.5, FontWeight::Regular, FontDesign::Monospaced));
    field->setPlaceholderText(placeholder);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, VantTheme::inkPrimary());
    field->setPalette(palette);
    // Every keystroke is stored as typed; the AI client checks the address when it is used.
    connect(field, &QLineEdit::textEdited, this,
            [preferences = &preferences_, write](const QString& text) { (preferences->*write)(text); });
    return field;
}

void PreferencesView::addLocalAISection(QVBoxLayout* column) {
    auto* section = new QVBoxLayout;
    section->setSpacing(10);
    auto* titleRow = row(8);
    titleRow->addWidget(themedLabel(QStringLiteral("Local Vision AI (Zero Cloud Cost)"), sectionTitleFont(),
                                    VantTheme::inkPrimary()));
    titleRow->addStretch();
    QStringList providers;
    for (LocalAIProvider provider : EnumCases<LocalAIProvider>::all)
        providers << displayName(provider);
    providerPicker_ = new SegmentedPicker(providers, 186);
    titleRow->addWidget(providerPicker_);
    section->addLayout(titleRow);
    connect(providerPicker_, &SegmentedPicker::chosen, this, [this](int index) {
        preferences_.switchLocalAIProvider(EnumCases<LocalAIProvider>::all.at(std::size_t(index)));
    });

    const auto fieldRow = [&](const QString& label, QLineEdit* field) {
        auto* layout = row(8);
        QLabel* title = themedLabel(label, themeFont(11.5, FontWeight::Semibold), VantTheme::inkSecondary());
        title->setMinimumWidth(62);
        layout->addWidget(title);
        auto* frame = new RoundedPanel(7, VantTheme::alabasterElevated(), VantTheme::hairlineBorder());
        auto* inner = new QHBoxLayout(frame);
        inner->setContentsMargins(9, 6, 9, 6);
        inner->addWidget(field);
        layout->addWidget(frame, 1);
        section->addLayout(layout);
    };
    endpoint_ = makeField(defaultEndpoint(LocalAIProvider::ollama), &AppPreferences::setLocalAIEndpoint);
    fieldRow(QStringLiteral("Endpoint"), endpoint_);
    model_ = makeField(defaultModel(LocalAIProvider::ollama), &AppPreferences::setLocalAIModel);
    fieldRow(QStringLiteral("Model"), model_);

    chipRow_ = new QWidget;
    auto* chipLayout = row(6);
    chipRow_->setLayout(chipLayout);
    section->addWidget(chipRow_);
    rebuildChips();
    column->addLayout(section);
}

void PreferencesView::rebuildChips() {
    auto* layout = static_cast<QHBoxLayout*>(chipRow_->layout());
    qDeleteAll(chips_);
    chips_.clear();
    while (QLayoutItem* item = layout->takeAt(0))
        delete item;
    for (const QString& model : suggestedModels(preferences_.localAIProvider())) {
        auto* chip = new ModelChip(model, chipRow_);
        chip->setSelected(preferences_.localAIModel() == model);
        connect(chip, &QAbstractButton::clicked, this,
                [this, model] { preferences_.setLocalAIModel(model); });
        layout->addWidget(chip);
        chips_.append(chip);
    }
    layout->addStretch();
}

void PreferencesView::addPermissionsSection(QVBoxLayout* column) {
    auto* section = new QVBoxLayout;
    section->setSpacing(10);
    section->addWidget(
        themedLabel(QStringLiteral("System Permissions"), sectionTitleFont(), VantTheme::inkPrimary()));
    screenRow_ = permissionRow(QStringLiteral("Screen Recording"), hasScreenPermission_, {},
                               environment_.permissions.openScreenRecordingSettings);
    accessibilityRow_ = permissionRow(QStringLiteral("Accessibility"), hasAccessibilityPermission_, {},
                                      environment_.permissions.openAccessibilitySettings);
    section->addWidget(screenRow_);
    section->addWidget(accessibilityRow_);
    column->addLayout(section);
}

PermissionRow* PreferencesView::permissionRow(const QString& title, bool granted, const QString& detail,
                                              std::function<void()> action) {
    auto* permission = new PermissionRow(title, std::move(action));
    permission->setState(granted, detail);
    return permission;
}

void PreferencesView::showPreferences() {
    pathBox_->setPath(preferences_.saveFolderPath());
    for (const auto& [box, read] : toggles_)
        box->setChecked((preferences_.*read)());
    formatPicker_->setCurrentIndex(int(preferences_.recordingFormat()));
    providerPicker_->setCurrentIndex(int(preferences_.localAIProvider()));
    // Rewriting a field the user is typing in would move the cursor.
    if (endpoint_->text() != preferences_.localAIEndpoint())
        endpoint_->setText(preferences_.localAIEndpoint());
    if (model_->text() != preferences_.localAIModel())
        model_->setText(preferences_.localAIModel());
    for (ModelChip* chip : chips_)
        chip->setSelected(chip->model() == preferences_.localAIModel());
}

void PreferencesView::showSystemStates() {
    launchBox_->setChecked(launchAtLogin_);
    note_->setVisible(loginStatusNote_.has_value());
    note_->setText(loginStatusNote_.value_or(QString()));
    screenRow_->setState(hasScreenPermission_, hasScreenPermission_
                                                   ? QStringLiteral("Granted and ready")
                                                   : QStringLiteral("Required for screen captures & video"));
    accessibilityRow_->setState(hasAccessibilityPermission_,
                                hasAccessibilityPermission_
                                    ? QStringLiteral("Granted and ready")
                                    : QStringLiteral("Required for Scrolling Capture & Keystroke HUD"));
}

void PreferencesView::chooseSaveFolder() {
    if (!environment_.chooseFolder)
        return;
    const std::optional<QString> chosen = environment_.chooseFolder(window());
    if (!chosen || chosen->isEmpty())
        return;
    preferences_.setSaveFolderPath(QDir::cleanPath(QFileInfo(*chosen).absoluteFilePath()));
}

void PreferencesView::revealSaveFolder() {
    QUrl folder;
    try {
        folder = preferences_.ensureSaveFolderExists();
    } catch (...) {
        // A folder that cannot be made has nothing to show; the button stays quiet.
        return;
    }
    if (environment_.reveal)
        environment_.reveal(folder.adjusted(QUrl::StripTrailingSlash));
}

void PreferencesView::setLaunchAtLogin(bool enabled) {
    using platform::LoginItemService;
    const std::optional<QString> error =
        enabled ? environment_.loginItems->registerItem() : environment_.loginItems->unregisterItem();
    if (!error) {
        launchAtLogin_ = enabled;
        loginStatusNote_ = enabled ? registeredNote : removedNote;
    } else {
        launchAtLogin_ = environment_.loginItems->status() == LoginItemService::Status::enabled;
        loginStatusNote_ = loginFailureNote(*error);
    }
    showSystemStates();
}

void PreferencesView::refreshSystemStates() {
    using platform::LoginItemService;
    hasScreenPermission_ = environment_.permissions.hasScreenPermission();
    hasAccessibilityPermission_ = environment_.permissions.hasAccessibilityPermission();
    launchAtLogin_ = environment_.loginItems->status() == LoginItemService::Status::enabled;
    showSystemStates();
}

QCheckBox* PreferencesView::checkBox(const QString& label) const {
    if (launchBox_->text() == label)
        return launchBox_;
    for (const auto& [box, read] : toggles_)
        if (box->text() == label)
            return box;
    return nullptr;
}

void PreferencesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        refreshSystemStates();
}

} // namespace vantorell
