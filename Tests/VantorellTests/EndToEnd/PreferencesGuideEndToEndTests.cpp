// The quick-start guide and the preferences window as the user meets them: the real binary on a
// private X server with a tray, clicked with xdotool, its settings file and the clipboard read
// from outside.
#include "EndToEnd/EndToEndSupport.h"
#include "Platform/Desktop/LoginItemService.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11ImageGrabber.h"
#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Preferences/PathBox.h"
#include "Vantorell/UI/Preferences/PreferencesView.h"
#include "Vantorell/UI/QuickGuide/QuickGuideView.h"
#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Preferences/InMemorySettingsStore.h"
#include "VantorellCore/Recognition/TextRecognizer.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <algorithm>

namespace vantorell {
namespace {

using testing::end_to_end::waitUntil;

// Tall enough that the guide and the quick-capture bar below it do not overlap.
const QSize guideScreenSize(1280, 1024);

// Where `control` of `view` is on screen when `view` fills the lower part of a window with frame
// `window` (the menu bar takes the rest): the view's own layout, made here in the same style.
QPoint pointInWindow(const QRect& window, const QWidget* view, const QWidget* control,
                     const QPoint& inControl) {
    const QPoint inView = control->mapTo(view, inControl);
    return window.topLeft() + QPoint(inView.x(), window.height() - view->height() + inView.y());
}

QPoint checkBoxPoint(const QRect& window, const QWidget* view, const QCheckBox* box) {
    return pointInWindow(window, view, box, QPoint(10, box->height() / 2));
}

QPoint centreOf(const QRect& window, const QWidget* view, const QWidget* control) {
    return pointInWindow(window, view, control, control->rect().center());
}

class PreferencesGuideEndToEndTest : public testing::end_to_end::EndToEndTest {
protected:
    explicit PreferencesGuideEndToEndTest(const QSize& screenSize = guideScreenSize,
                                          testing::end_to_end::Desktop desktop = {})
        : EndToEndTest(screenSize, testing::end_to_end::StartSettings::none, desktop) {}

    void SetUp() override {
        EndToEndTest::SetUp();
        // The application draws in Fusion; the layouts made here to find controls must match it.
        previousStyle = QApplication::style()->name();
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }
    void TearDown() override {
        EndToEndTest::TearDown();
        stop(tray);
        QApplication::setStyle(QStyleFactory::create(previousStyle));
    }

    // A switch as the settings file holds it now; nothing while it is not stored.
    std::optional<bool> storedSwitch(const QString& key) {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        if (!settings.contains(key))
            return std::nullopt;
        return settings.value(key).toBool();
    }

    std::optional<QRect> windowNamed(const QString& name) {
        const QList<testing::end_to_end::ScreenWindow> windows = visibleWindows(name);
        if (windows.isEmpty())
            return std::nullopt;
        return windows.front().frame;
    }

    QByteArray clipboardText() {
        return run(QStringLiteral("xclip"),
                   {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
    }

    // Letters and digits of the text on screen in `frame`, lower-cased: the reader may take one
    // punctuation mark for another.
    QString lettersOnScreen(const QRect& frame) {
        const auto connection = platform::X11Connection::open(server.displayName());
        if (!connection)
            return {};
        platform::X11ImageGrabber grabber(connection);
        const QImage pixels = grabber.grab(connection->root(), frame, 24);
        QString letters;
        for (const RecognizedLine& line : TextRecognizer::recognize(pixels, {}, true))
            for (const QChar c : line.text)
                if (c.isLetterOrNumber())
                    letters += c.toLower();
        return letters;
    }

    QString previousStyle;
    QProcess tray;
};

TEST_F(PreferencesGuideEndToEndTest, GuideAtFirstLaunchOnlyAndAutoCopySwitchedOffInPreferences) {
    tray.setProcessEnvironment(environment);
    tray.start(QStringLiteral("trayer"),
               {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                QStringLiteral("left"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                QStringLiteral("--height"), QStringLiteral("24")});
    ASSERT_TRUE(tray.waitForStarted(10000)) << "trayer is needed for this test";

    // First launch in a fresh home: the guide comes up with the quick-capture bar.
    startApp();
    std::optional<QRect> guide;
    ASSERT_TRUE(waitUntil([&] {
        return (guide = windowNamed(QStringLiteral("Features Guide"))).has_value();
    })) << "no guide at the first launch";
    // Nothing shown at launch needs an image format plugin; the guide's menu bar loads none.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(app.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("/imageformats/")) << "image format plugins were loaded at launch";

    AppPreferences scratch{std::make_shared<InMemorySettingsStore>()};
    QuickGuideView guideLayout(scratch, {[] { return true; }, [] { return true; }, {}, {}}, nullptr, {});
    guideLayout.show();
    clickAt(checkBoxPoint(*guide, &guideLayout, guideLayout.startupCheckBox()));
    ASSERT_TRUE(waitUntil([&] {
        return storedSwitch(QStringLiteral("vantorell.showQuickGuideOnStartup")) == false;
    })) << "the checkbox was not stored";
    clickAt(centreOf(*guide, &guideLayout, guideLayout.getStartedButton()));
    ASSERT_TRUE(waitUntil([&] { return !windowNamed(QStringLiteral("Features Guide")); }))
        << "Get Started did not close the guide";

    // The next launch shows the bar and no guide. The save folder now has a name that looks like
    // markup loading a picture.
    stop(app);
    ASSERT_EQ(app.exitStatus(), QProcess::NormalExit);
    const QString picture = home.filePath(QStringLiteral("dot.png"));
    QImage dot(6, 6, QImage::Format_RGB32);
    dot.fill(Qt::red);
    ASSERT_TRUE(dot.save(picture));
    const QString markupFolder = home.filePath(QStringLiteral("<img src=") + picture + QStringLiteral(">"));
    writeSettings({{QStringLiteral("vantorell.saveFolderPath"), markupFolder}});
    startApp();
    // The bar is as wide as its titles need; its height is fixed.
    ASSERT_TRUE(waitUntil([&] {
        const QList<QSize> sizes = visibleWindowSizes();
        return std::any_of(sizes.begin(), sizes.end(),
                           [](const QSize& size) { return size.height() == 96 && size.width() >= 900; });
    })) << "no quick-capture bar";
    EXPECT_FALSE(waitUntil([&] { return windowNamed(QStringLiteral("Features Guide")).has_value(); }, 3000))
        << "the guide came back";

    // Preferences from the tray's menu: the icon, then the item above "Quit Vantorell".
    std::optional<QRect> icon;
    ASSERT_TRUE(waitUntil([&] {
        for (const testing::end_to_end::ScreenWindow& window : visibleWindows())
            if (window.frame.width() <= 48 && window.frame.height() <= 48 && window.frame.y() < 48)
                icon = window.frame;
        return icon.has_value();
    })) << "the tray icon was never docked";
    const int windowsBefore = int(visibleWindows().size());
    clickAt(icon->center());
    ASSERT_TRUE(waitUntil([&] { return int(visibleWindows().size()) > windowsBefore; })) << "no status menu";
    xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Return")});
    std::optional<QRect> preferencesWindow;
    ASSERT_TRUE(waitUntil([&] {
        return (preferencesWindow = windowNamed(QStringLiteral("v2.1 Preferences"))).has_value();
    })) << "Preferences did not open";

    platform::LoginItemService loginItems;
    PreferencesEnvironment layoutEnvironment;
    layoutEnvironment.preferences = &scratch;
    layoutEnvironment.loginItems = &loginItems;
    layoutEnvironment.permissions = {[] { return true; }, [] { return true; }, {}, {}};
    PreferencesView preferencesLayout(layoutEnvironment);
    preferencesLayout.show();
    QCheckBox* autoCopy =
        preferencesLayout.checkBox(QStringLiteral("Automatically copy screenshots to clipboard on capture"));
    ASSERT_NE(autoCopy, nullptr);
    const QPoint autoCopyPoint = checkBoxPoint(*preferencesWindow, &preferencesLayout, autoCopy);

    // The folder's tooltip shows its path as typed, not the picture its name points at.
    QStringList windowsBeforeTip;
    for (const testing::end_to_end::ScreenWindow& window : visibleWindows())
        windowsBeforeTip << window.id;
    const QPoint pathPoint = centreOf(*preferencesWindow, &preferencesLayout, preferencesLayout.pathBox());
    xdotool({QStringLiteral("mousemove"), QString::number(pathPoint.x()), QString::number(pathPoint.y())});
    std::optional<QRect> tip;
    ASSERT_TRUE(waitUntil([&] {
        for (const testing::end_to_end::ScreenWindow& window : visibleWindows())
            if (!windowsBeforeTip.contains(window.id))
                tip = window.frame;
        return tip.has_value();
    })) << "no tooltip over the save folder";
    // The tip is read again until it reads whole: it can be mapped before it is painted (or while
    // it fades in) on a loaded machine. The reader takes the small "rc" for a "t" now and then.
    const QRegularExpression imgSrc(QStringLiteral("imgs(rc|t)"));
    QString tipLetters;
    EXPECT_TRUE(waitUntil(
        [&] {
            tipLetters = lettersOnScreen(*tip);
            return tipLetters.contains(imgSrc) && tipLetters.contains(QStringLiteral("dotpng"));
        },
        5000))
        << tipLetters.toStdString();
    xdotool({QStringLiteral("mousemove"), QString::number(autoCopyPoint.x()),
             QString::number(autoCopyPoint.y())});

    // Copying is off in a fresh home: on first, then off again, each stored at once.
    for (const bool expected : {true, false}) {
        SCOPED_TRACE(expected);
        clickAt(autoCopyPoint);
        ASSERT_TRUE(waitUntil(
            [&] { return storedSwitch(QStringLiteral("vantorell.autoCopyOnCapture")) == expected; }));
    }

    // A full-screen capture now leaves what the clipboard held alone.
    QFile marker(home.filePath(QStringLiteral("clipboard.txt")));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.write("held before the capture");
    marker.close();
    run(QStringLiteral("xclip"),
        {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i"), marker.fileName()});
    ASSERT_TRUE(waitUntil([&] { return clipboardText() == "held before the capture"; }));
    const QStringList before = dragImages();
    pressHotkey("8");
    EXPECT_EQ(cardImageAfter(before).size(), guideScreenSize);
    EXPECT_EQ(clipboardText(), QByteArray("held before the capture"));
    EXPECT_EQ(app.state(), QProcess::Running);
}

// A new user's first launch on a common laptop screen with a window manager: the guide with its
// title bar fits the screen, and the quick-capture bar covers none of it.
class LaptopGuideEndToEndTest : public PreferencesGuideEndToEndTest {
protected:
    LaptopGuideEndToEndTest()
        : PreferencesGuideEndToEndTest(QSize(1366, 768),
                                       testing::end_to_end::Desktop{.windowManager = true}) {}

    // What the window manager's frame adds on each side of window `id`: left, right, top, bottom.
    QList<int> frameExtents(const QString& id) {
        const QByteArray said =
            run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")});
        const qsizetype equals = said.indexOf('=');
        QList<int> extents;
        if (equals < 0)
            return extents;
        for (const QByteArray& value : said.mid(equals + 1).split(','))
            extents << value.trimmed().toInt();
        return extents;
    }
};

TEST_F(LaptopGuideEndToEndTest, TheGuideFitsA1366x768ScreenWithItsTitleBarAndIsNotCovered) {
    startApp();
    std::optional<testing::end_to_end::ScreenWindow> guide;
    ASSERT_TRUE(waitUntil([&] {
        const auto windows = visibleWindows(QStringLiteral("Features Guide"));
        if (!windows.isEmpty())
            guide = windows.front();
        return guide.has_value();
    })) << "no guide at the first launch";
    std::optional<QRect> bar;
    ASSERT_TRUE(waitUntil([&] {
        for (const testing::end_to_end::ScreenWindow& window : visibleWindows())
            if (window.frame.height() == 96 && window.frame.width() >= 900)
                bar = window.frame;
        return bar.has_value();
    })) << "no quick-capture bar";
    QList<int> extents;
    ASSERT_TRUE(waitUntil([&] { return (extents = frameExtents(guide->id)).size() == 4; }))
        << "openbox gave the guide no frame";
    std::optional<QRect> content;
    ASSERT_TRUE(waitUntil([&] { return (content = screenFrame(guide->id)).has_value(); }));
    const QRect client = *content;
    const QRect withFrame = client.adjusted(-extents[0], -extents[2], extents[1], extents[3]);
    EXPECT_TRUE(QRect(0, 0, 1366, 768).contains(withFrame))
        << withFrame.x() << "," << withFrame.y() << " " << withFrame.width() << "x" << withFrame.height();
    EXPECT_GE(withFrame.top(), 0) << "the title bar is off screen";
    EXPECT_FALSE(withFrame.intersects(*bar))
        << "the quick-capture bar at " << bar->y() << ".." << bar->bottom() << " covers the guide, "
        << withFrame.y() << ".." << withFrame.bottom() << " (client " << client.y() << ".." << client.bottom()
        << ", frame " << extents[2] << " above, " << extents[3] << " below)";

    // The footer's controls sit at the bottom of the view, whatever its height.
    AppPreferences scratch{std::make_shared<InMemorySettingsStore>()};
    QuickGuideView guideLayout(scratch, {[] { return true; }, [] { return true; }, {}, {}}, nullptr, {});
    guideLayout.setFixedHeight(client.height() - 40);
    guideLayout.show();
    const QPoint getStarted = centreOf(client, &guideLayout, guideLayout.getStartedButton());
    const QPoint checkBox = checkBoxPoint(client, &guideLayout, guideLayout.startupCheckBox());
    EXPECT_TRUE(client.contains(getStarted));
    EXPECT_FALSE(bar->contains(getStarted));
    EXPECT_FALSE(bar->contains(checkBox));
    clickAt(getStarted);
    EXPECT_TRUE(waitUntil([&] { return visibleWindows(QStringLiteral("Features Guide")).isEmpty(); }))
        << "Get Started could not be clicked";
}

} // namespace
} // namespace vantorell
