#include "Vantorell/UI/Preferences/PreferencesWindowController.h"

#include "Platform/Desktop/LoginItemService.h"
#include "UI/UiTestSupport.h"
#include "Vantorell/UI/Common/AppActivationNotifier.h"
#include "Vantorell/UI/Common/ClosingWindow.h"
#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "Vantorell/UI/Preferences/ModelChip.h"
#include "Vantorell/UI/Preferences/PathBox.h"
#include "Vantorell/UI/Preferences/PreferencesView.h"
#include "Vantorell/UI/Preferences/SegmentedPicker.h"
#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Preferences/InMemorySettingsStore.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

class PreferencesWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config.isValid());
        hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.filePath(QStringLiteral("config"))));
        preferences.setSaveFolderPath(QStringLiteral("~/Desktop/Vantorell"));

        environment.preferences = &preferences;
        environment.loginItems = &loginItems;
        environment.permissions = {
            [this] {
                ++screenProbes;
                return screenGranted;
            },
            [this] { return accessibilityGranted; },
            [this] { opened << QStringLiteral("screen"); },
            [this] { opened << QStringLiteral("accessibility"); },
        };
        environment.chooseFolder = [this](QWidget*) { return chosenFolder; };
        environment.reveal = [this](const QUrl& url) { revealed << url; };
        environment.activation = &activation;
    }
    void TearDown() override {
        controller.reset();
        if (hadConfigHome)
            qputenv("XDG_CONFIG_HOME", savedConfigHome);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

    PreferencesView* showView() {
        controller = std::make_unique<PreferencesWindowController>(environment);
        controller->show();
        return controller->view();
    }
    QString entryPath() const {
        return config.filePath(QStringLiteral("config/autostart/vantorell.desktop"));
    }

    QTemporaryDir config;
    QByteArray savedConfigHome;
    bool hadConfigHome = false;
    std::shared_ptr<InMemorySettingsStore> settings = std::make_shared<InMemorySettingsStore>();
    AppPreferences preferences{settings};
    // An executable path that every quoting rule of the entry has to get right.
    platform::LoginItemService loginItems{QStringLiteral("/opt/My Apps/100% \"sure\"/back\\slash/vantorell")};
    AppActivationNotifier activation;
    bool screenGranted = true;
    bool accessibilityGranted = true;
    int screenProbes = 0;
    QStringList opened;
    std::optional<QString> chosenFolder;
    QList<QUrl> revealed;
    PreferencesEnvironment environment;
    std::unique_ptr<PreferencesWindowController> controller;
};

TEST_F(PreferencesWindowTest, ShowKeepsOneWindowAndAfterClosingBuildsAFreshOne) {
    PreferencesView* view = showView();
    ClosingWindow* first = controller->window();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Vantorell v2.1 Preferences"));
    // 560 x 690 where the screen has room; this test screen (800 x 600) is lower, so the view is
    // shortened to fit it with the title bar.
    const QRect placed =
        preferencesWindowContent(first->screen()->availableGeometry(), first->menuBarHeight());
    EXPECT_EQ(first->geometry(), placed);
    EXPECT_EQ(view->size(), QSize(560, placed.height() - first->menuBarHeight()));
    // At its least height the header and the buttons are still laid out whole.
    EXPECT_LE(view->layout()->minimumSize().height(), PreferencesView::minimumViewHeight);
    controller->show();
    EXPECT_EQ(controller->window(), first);

    view->setLaunchAtLogin(true);
    EXPECT_TRUE(view->noteLabel()->isVisibleTo(view));
    screenGranted = false;
    first->close();
    EXPECT_EQ(controller->window(), nullptr);

    const int probesBefore = screenProbes;
    controller->show();
    ASSERT_NE(controller->window(), nullptr);
    EXPECT_NE(controller->window(), first);
    PreferencesView* fresh = controller->view();
    EXPECT_FALSE(fresh->loginStatusNote().has_value());
    EXPECT_FALSE(fresh->noteLabel()->isVisibleTo(fresh));
    EXPECT_GT(screenProbes, probesBefore);
    EXPECT_FALSE(fresh->hasScreenPermission());
    EXPECT_TRUE(fresh->launchAtLoginBox()->isChecked()) << "read from the registered entry";
}

TEST_F(PreferencesWindowTest, EveryToggleAndTheFormatPickerWriteTheSettingAtOnce) {
    PreferencesView* view = showView();
    struct Case {
        const char* label;
        bool (AppPreferences::*read)() const;
    };
    const Case cases[] = {
        {"Auto-dismiss Quick Overlay after 10 seconds (pauses on hover)",
         &AppPreferences::autoDismissOverlay},
        {"Automatically copy screenshots to clipboard on capture", &AppPreferences::autoCopyOnCapture},
        {"Include System Audio in MP4 recordings", &AppPreferences::recordSystemAudio},
        {"Include Microphone in MP4 recordings", &AppPreferences::recordMicrophone},
        {"Show Warm Gold Click Highlights during recordings", &AppPreferences::recordClickHighlights},
        {"Show Keystroke HUD pill during recordings", &AppPreferences::recordKeystrokeHUD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QCheckBox* box = view->checkBox(QString::fromUtf8(c.label));
        ASSERT_NE(box, nullptr);
        const bool before = (preferences.*c.read)();
        EXPECT_EQ(box->isChecked(), before);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        EXPECT_EQ((preferences.*c.read)(), !before);
        EXPECT_EQ(box->isChecked(), !before);
    }
    // A change made elsewhere shows at once.
    preferences.setAutoCopyOnCapture(!preferences.autoCopyOnCapture());
    EXPECT_EQ(view->checkBox(QString::fromUtf8(cases[1].label))->isChecked(),
              preferences.autoCopyOnCapture());

    QTest::mouseClick(view->formatPicker()->segment(1), Qt::LeftButton);
    EXPECT_EQ(preferences.recordingFormat(), RecordingOutputFormat::gif);
    EXPECT_EQ(settings->values().value(QStringLiteral("vantorell.recordingFormat")), QStringLiteral("gif"));
}

TEST_F(PreferencesWindowTest, SwitchingTheProviderResetsEndpointModelAndChips) {
    PreferencesView* view = showView();
    const auto chipModels = [&] {
        QStringList models;
        for (const ModelChip* chip : view->modelChips())
            models << chip->model();
        return models;
    };
    const auto selectedChips = [&] {
        QStringList models;
        for (const ModelChip* chip : view->modelChips())
            if (chip->isSelected())
                models << chip->model();
        return models;
    };
    struct Case {
        int segment;
        LocalAIProvider provider;
    };
    for (const Case c : {Case{1, LocalAIProvider::lmStudio}, Case{0, LocalAIProvider::ollama}}) {
        SCOPED_TRACE(c.segment);
        QTest::keyClicks(view->endpointField(), QStringLiteral("/edited"));
        QTest::mouseClick(view->providerPicker()->segment(c.segment), Qt::LeftButton);
        EXPECT_EQ(preferences.localAIProvider(), c.provider);
        EXPECT_EQ(preferences.localAIEndpoint(), defaultEndpoint(c.provider));
        EXPECT_EQ(preferences.localAIModel(), defaultModel(c.provider));
        EXPECT_EQ(view->endpointField()->text(), defaultEndpoint(c.provider));
        EXPECT_EQ(view->modelField()->text(), defaultModel(c.provider));
        EXPECT_EQ(chipModels(), suggestedModels(c.provider));
        EXPECT_EQ(selectedChips(), QStringList{defaultModel(c.provider)});
        EXPECT_EQ(view->providerPicker()->currentIndex(), c.segment);
    }
    EXPECT_EQ(defaultModel(LocalAIProvider::lmStudio), QStringLiteral("local-model"));
}

TEST_F(PreferencesWindowTest, FieldsStoreEveryKeystrokeAndChipsFollowTheModel) {
    PreferencesView* view = showView();
    QStringList stored;
    QObject::connect(&preferences, &AppPreferences::localAIEndpointChanged,
                     [&] { stored << preferences.localAIEndpoint(); });
    QLineEdit* endpoint = view->endpointField();
    endpoint->selectAll();
    QTest::keyClick(endpoint, Qt::Key_Backspace);
    QTest::keyClicks(endpoint, QStringLiteral("ab "));
    EXPECT_EQ(stored,
              (QStringList{QString(), QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("ab ")}))
        << "stored as typed, not trimmed or checked";
    endpoint->selectAll();
    QTest::keyClick(endpoint, Qt::Key_Backspace);
    EXPECT_EQ(preferences.localAIEndpoint(), QString());
    EXPECT_EQ(settings->values().value(QStringLiteral("vantorell.localAIEndpoint")), QString());
    QTest::mouseClick(view->providerPicker()->segment(1), Qt::LeftButton);
    endpoint->selectAll();
    QTest::keyClick(endpoint, Qt::Key_Backspace);
    EXPECT_EQ(endpoint->placeholderText(), defaultEndpoint(LocalAIProvider::ollama));
    EXPECT_EQ(view->modelField()->placeholderText(), QStringLiteral("llama3.2-vision"));

    QLineEdit* model = view->modelField();
    model->selectAll();
    QTest::keyClick(model, Qt::Key_Backspace);
    QTest::keyClicks(model, QStringLiteral("gemma-3-12b-it"));
    for (const ModelChip* chip : view->modelChips())
        EXPECT_EQ(chip->isSelected(), chip->model() == QStringLiteral("gemma-3-12b-it"))
            << chip->model().toStdString();
    QTest::keyClicks(model, QStringLiteral("x"));
    for (const ModelChip* chip : view->modelChips())
        EXPECT_FALSE(chip->isSelected()) << chip->model().toStdString();

    QTest::mouseClick(view->modelChips().at(2), Qt::LeftButton);
    EXPECT_EQ(preferences.localAIModel(), suggestedModels(LocalAIProvider::lmStudio).at(2));
    EXPECT_EQ(model->text(), preferences.localAIModel());
}

TEST_F(PreferencesWindowTest, LaunchAtLoginWritesAndRemovesTheAutostartEntry) {
    PreferencesView* view = showView();
    QCheckBox* box = view->launchAtLoginBox();
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(view->noteLabel()->isVisibleTo(view));

    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(view->noteLabel()->text(), QStringLiteral("Registered with Autostart."));
    EXPECT_TRUE(view->noteLabel()->isVisibleTo(view));
    ASSERT_TRUE(QFileInfo::exists(entryPath()));
    QFile entry(entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains(
        "\nExec=" + platform::LoginItemService::execArgument(loginItems.executablePath()).toUtf8() + "\n"));
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), {entryPath()});
    ASSERT_TRUE(validate.waitForFinished(30000)) << "desktop-file-validate is needed for this test";
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();

    // A refresh reads the state again and leaves the note alone.
    QFile::remove(entryPath());
    emit activation.activated();
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(view->noteLabel()->text(), QStringLiteral("Registered with Autostart."));
    ASSERT_EQ(loginItems.registerItem(), std::nullopt);
    view->refreshSystemStates();
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(view->noteLabel()->text(), QStringLiteral("Registered with Autostart."));

    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(QFileInfo::exists(entryPath()));
    EXPECT_EQ(view->noteLabel()->text(), QStringLiteral("Removed from Autostart."));
}

TEST_F(PreferencesWindowTest, AFailedRegistrationShowsTheRealStateAndTheSystemsReason) {
    ASSERT_TRUE(QDir().mkpath(config.filePath(QStringLiteral("config"))));
    QFile blocker(config.filePath(QStringLiteral("config/autostart")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const std::optional<QString> error = loginItems.registerItem();
    ASSERT_TRUE(error.has_value());

    PreferencesView* view = showView();
    QCheckBox* box = view->launchAtLoginBox();
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    EXPECT_FALSE(box->isChecked()) << "back to the system's state";
    EXPECT_EQ(view->noteLabel()->text(),
              QStringLiteral("Launch at Login could not be changed (") + *error + QStringLiteral(")."));
    EXPECT_TRUE(view->noteLabel()->isVisibleTo(view));
}

TEST_F(PreferencesWindowTest, BecomingActiveReadsThePermissionsAgain) {
    PreferencesView* view = showView();
    EXPECT_EQ(view->screenRow()->detail(), QStringLiteral("Granted and ready"));
    EXPECT_EQ(view->screenRow()->dotColour(), VantTheme::successEmerald());
    EXPECT_EQ(view->accessibilityRow()->detail(), QStringLiteral("Granted and ready"));

    screenGranted = false;
    accessibilityGranted = false;
    EXPECT_EQ(view->screenRow()->detail(), QStringLiteral("Granted and ready")) << "no refresh yet";
    emit activation.activated();
    EXPECT_EQ(view->screenRow()->detail(), QStringLiteral("Required for screen captures & video"));
    EXPECT_EQ(view->screenRow()->dotColour(), VantTheme::warmGold());
    EXPECT_EQ(view->accessibilityRow()->detail(),
              QStringLiteral("Required for Scrolling Capture & Keystroke HUD"));
    EXPECT_EQ(view->accessibilityRow()->dotColour(), VantTheme::warmGold());

    QTest::mouseClick(view->screenRow()->settingsButton(), Qt::LeftButton);
    QTest::mouseClick(view->accessibilityRow()->settingsButton(), Qt::LeftButton);
    EXPECT_EQ(opened, (QStringList{QStringLiteral("screen"), QStringLiteral("accessibility")}));
}

TEST_F(PreferencesWindowTest, WithoutSettingsToOpenThePermissionRowsOfferNoButton) {
    environment.permissions.openScreenRecordingSettings = {};
    environment.permissions.openAccessibilitySettings = {};
    PreferencesView* view = showView();
    EXPECT_EQ(view->screenRow()->detail(), QStringLiteral("Granted and ready"));
    EXPECT_FALSE(view->screenRow()->settingsButton()->isVisibleTo(view));
    EXPECT_FALSE(view->accessibilityRow()->settingsButton()->isVisibleTo(view));
}

TEST_F(PreferencesWindowTest, ChooseStoresAnAbsolutePathAndRevealMakesTheFolderFirst) {
    PreferencesView* view = showView();
    EXPECT_EQ(view->pathBox()->path(), QStringLiteral("~/Desktop/Vantorell")) << "shown as stored";

    QTest::mouseClick(view->chooseButton(), Qt::LeftButton);
    EXPECT_EQ(preferences.saveFolderPath(), QStringLiteral("~/Desktop/Vantorell")) << "cancelled";

    chosenFolder = config.filePath(QStringLiteral("picked/../Shots/"));
    QTest::mouseClick(view->chooseButton(), Qt::LeftButton);
    EXPECT_EQ(preferences.saveFolderPath(), config.filePath(QStringLiteral("Shots")));
    EXPECT_TRUE(QDir::isAbsolutePath(preferences.saveFolderPath()));
    EXPECT_EQ(view->pathBox()->path(), preferences.saveFolderPath());

    const QString nested = config.filePath(QStringLiteral("a/b/c"));
    preferences.setSaveFolderPath(nested);
    QTest::mouseClick(view->revealButton(), Qt::LeftButton);
    EXPECT_TRUE(QFileInfo(nested).isDir());
    EXPECT_EQ(revealed, QList<QUrl>{QUrl::fromLocalFile(nested)});

    // A folder that cannot be made is not revealed.
    QFile blocker(config.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    preferences.setSaveFolderPath(config.filePath(QStringLiteral("blocker/inner")));
    QTest::mouseClick(view->revealButton(), Qt::LeftButton);
    EXPECT_EQ(revealed.size(), 1);
}

// The save folder's tooltip shows its path as typed, however much it looks like markup: what the
// tooltip label really draws is compared, as Qt decides between plain and rich text.
TEST_F(PreferencesWindowTest, TheFolderTooltipShowsThePathAsTyped) {
    const QString picture = config.filePath(QStringLiteral("dot.png"));
    QImage(4, 4, QImage::Format_RGB32).save(picture);
    const QString folders[] = {
        QStringLiteral("/home/user/<b>x</b>"),
        QStringLiteral("/home/user/<img src=") + picture + QStringLiteral(">"),
        QStringLiteral("/home/user/a &amp; b"),
        QStringLiteral("/home/user/plain folder"),
    };
    PreferencesView* view = showView();
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        preferences.setSaveFolderPath(folder);
        ASSERT_EQ(view->pathBox()->path(), folder);

        PathBox* box = view->pathBox();
        QHelpEvent event(QEvent::ToolTip, QPoint(4, 4), box->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(box, &event);
        ASSERT_TRUE(QToolTip::isVisible());
        QLabel* tip = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QStringLiteral("qtooltip_label") && widget->isVisible())
                tip = qobject_cast<QLabel*>(widget);
        }
        ASSERT_NE(tip, nullptr);
        QString shown = tip->text();
        if (tip->textFormat() == Qt::RichText ||
            (tip->textFormat() == Qt::AutoText && Qt::mightBeRichText(tip->text()))) {
            QTextDocument document;
            document.setHtml(tip->text());
            shown = document.toPlainText();
        }
        EXPECT_EQ(shown.toStdString(), folder.toStdString());
        QToolTip::hideText();
    }
}

TEST_F(PreferencesWindowTest, TextsAreShownWhole) {
    PreferencesView* view = showView();
    for (QLabel* label : view->findChildren<QLabel*>()) {
        if (label->wordWrap() || label->text().isEmpty())
            continue;
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
    }
    for (QCheckBox* box : view->findChildren<QCheckBox*>()) {
        SCOPED_TRACE(box->text().toStdString());
        EXPECT_GE(box->width(), box->sizeHint().width());
    }
}

} // namespace
} // namespace vantorell
