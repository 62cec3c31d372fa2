#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Preferences/InMemorySettingsStore.h"
#include "VantorellCore/Preferences/QSettingsStore.h"
#include "VantorellCore/Support/UserFacingError.h"

#include <QDir>
#include <QFile>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <pwd.h>
#include <unistd.h>

namespace vantorell {
namespace {

// Passes everything to another store and notes each write, so tests see what was written and
// in which order relative to the change signals.
class LoggingStore : public SettingsStore {
public:
    explicit LoggingStore(std::shared_ptr<SettingsStore> inner) : inner_(std::move(inner)) {}

    QVariant object(const QString& key) const override { return inner_->object(key); }
    void setObject(const QString& key, const QVariant& value) override {
        log.append(QStringLiteral("write %1=%2").arg(key, value.toString()));
        inner_->setObject(key, value);
    }

    QStringList log;

private:
    std::shared_ptr<SettingsStore> inner_;
};

// The thirteen settings as one value, so a whole load compares at once.
struct Settings {
    QString saveFolderPath;
    bool autoDismissOverlay = true;
    double autoDismissSeconds = 10.0;
    bool autoCopyOnCapture = false;
    bool recordSystemAudio = true;
    bool recordMicrophone = false;
    bool showQuickGuideOnStartup = true;
    RecordingOutputFormat recordingFormat = RecordingOutputFormat::mp4;
    bool recordClickHighlights = false;
    bool recordKeystrokeHUD = false;
    LocalAIProvider localAIProvider = LocalAIProvider::ollama;
    QString localAIEndpoint = QStringLiteral("http://127.0.0.1:11434");
    QString localAIModel = QStringLiteral("llama3.2-vision");

    bool operator==(const Settings&) const = default;
};

void PrintTo(const Settings& s, std::ostream* os) {
    *os << "{" << s.saveFolderPath.toStdString() << ", " << s.autoDismissOverlay << ", "
        << s.autoDismissSeconds << ", " << s.autoCopyOnCapture << ", " << s.recordSystemAudio << ", "
        << s.recordMicrophone << ", " << s.showQuickGuideOnStartup << ", "
        << rawValue(s.recordingFormat).toStdString() << ", " << s.recordClickHighlights << ", "
        << s.recordKeystrokeHUD << ", " << rawValue(s.localAIProvider).toStdString() << ", "
        << s.localAIEndpoint.toStdString() << ", " << s.localAIModel.toStdString() << "}";
}

Settings settingsOf(const AppPreferences& p) {
    return {
        p.saveFolderPath(),        p.autoDismissOverlay(), p.autoDismissSeconds(),      p.autoCopyOnCapture(),
        p.recordSystemAudio(),     p.recordMicrophone(),   p.showQuickGuideOnStartup(), p.recordingFormat(),
        p.recordClickHighlights(), p.recordKeystrokeHUD(), p.localAIProvider(),         p.localAIEndpoint(),
        p.localAIModel()};
}

Settings defaultSettings() {
    Settings s;
    s.saveFolderPath = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + "/Vantorell";
    return s;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Where settings are kept between two launches: in memory, or in a real QSettings file that is
// closed after seeding and opened afresh, as the next launch would.
struct Backend {
    const char* name;
    std::function<std::shared_ptr<SettingsStore>(const QVariantMap& seed, const QString& folder)> open;
};

void PrintTo(const Backend& backend, std::ostream* os) {
    *os << backend.name;
}

const Backend kBackends[] = {
    {"InMemory",
     [](const QVariantMap& seed, const QString&) -> std::shared_ptr<SettingsStore> {
         return std::make_shared<InMemorySettingsStore>(seed);
     }},
    {"QSettingsFile",
     [](const QVariantMap& seed, const QString& folder) -> std::shared_ptr<SettingsStore> {
         const QString file = folder + "/settings.conf";
         {
             QSettingsStore first(file);
             for (auto it = seed.begin(); it != seed.end(); ++it)
                 first.setObject(it.key(), it.value());
         }
         return std::make_shared<QSettingsStore>(file);
     }},
};

class AppPreferencesBackendTest : public ::testing::TestWithParam<Backend> {
protected:
    std::shared_ptr<SettingsStore> open(const QVariantMap& seed = {}) {
        return GetParam().open(seed, dir.path());
    }

    QTemporaryDir dir;
};

TEST_P(AppPreferencesBackendTest, LoadsEachSettingAsStoredOrItsDefaultWithoutWriting) {
    struct Case {
        const char* name;
        QVariantMap stored;
        std::function<void(Settings&)> expect;
    };
    const Case cases[] = {
        {"empty store", {}, [](Settings&) {}},
        {"stored false overrides the true defaults",
         {{"vantorell.autoDismissOverlay", false},
          {"vantorell.recordSystemAudio", false},
          {"vantorell.showQuickGuideOnStartup", false},
          {"vantorell.recordMicrophone", false}},
         [](Settings& s) { s.autoDismissOverlay = s.recordSystemAudio = s.showQuickGuideOnStartup = false; }},
        {"stored true for the false defaults",
         {{"vantorell.autoCopyOnCapture", true},
          {"vantorell.recordMicrophone", true},
          {"vantorell.recordClickHighlights", true},
          {"vantorell.recordKeystrokeHUD", true}},
         [](Settings& s) {
             s.autoCopyOnCapture = s.recordMicrophone = s.recordClickHighlights = s.recordKeystrokeHUD = true;
         }},
        {"dismiss seconds 2.5",
         {{"vantorell.autoDismissSeconds", 2.5}},
         [](Settings& s) { s.autoDismissSeconds = 2.5; }},
        {"dismiss seconds 0", {{"vantorell.autoDismissSeconds", 0.0}}, [](Settings&) {}},
        {"dismiss seconds -3", {{"vantorell.autoDismissSeconds", -3.0}}, [](Settings&) {}},
        {"dismiss seconds NaN", {{"vantorell.autoDismissSeconds", kNaN}}, [](Settings&) {}},
        {"dismiss seconds not a number", {{"vantorell.autoDismissSeconds", "soon"}}, [](Settings&) {}},
        {"dismiss seconds infinite", {{"vantorell.autoDismissSeconds", kInfinity}}, [](Settings&) {}},
        {"dismiss seconds written as inf", {{"vantorell.autoDismissSeconds", "inf"}}, [](Settings&) {}},
        {"dismiss seconds 1e308", {{"vantorell.autoDismissSeconds", 1e308}}, [](Settings&) {}},
        {"dismiss seconds past a day", {{"vantorell.autoDismissSeconds", 86400.5}}, [](Settings&) {}},
        {"dismiss seconds a whole day",
         {{"vantorell.autoDismissSeconds", 86400.0}},
         [](Settings& s) { s.autoDismissSeconds = 86400.0; }},
        {"format gif",
         {{"vantorell.recordingFormat", "gif"}},
         [](Settings& s) { s.recordingFormat = RecordingOutputFormat::gif; }},
        {"format in capitals", {{"vantorell.recordingFormat", "GIF"}}, [](Settings&) {}},
        {"format unknown", {{"vantorell.recordingFormat", "webm"}}, [](Settings&) {}},
        {"LM Studio without endpoint or model",
         {{"vantorell.localAIProvider", "lmStudio"}},
         [](Settings& s) {
             s.localAIProvider = LocalAIProvider::lmStudio;
             s.localAIEndpoint = "http://127.0.0.1:1234";
             s.localAIModel = "local-model";
         }},
        {"provider with other capitals", {{"vantorell.localAIProvider", "LMStudio"}}, [](Settings&) {}},
        {"LM Studio with own endpoint and model",
         {{"vantorell.localAIProvider", "lmStudio"},
          {"vantorell.localAIEndpoint", "http://10.0.0.2:5000"},
          {"vantorell.localAIModel", "llava"}},
         [](Settings& s) {
             s.localAIProvider = LocalAIProvider::lmStudio;
             s.localAIEndpoint = "http://10.0.0.2:5000";
             s.localAIModel = "llava";
         }},
        {"stored empty endpoint and model stay empty",
         {{"vantorell.localAIEndpoint", ""}, {"vantorell.localAIModel", ""}},
         [](Settings& s) { s.localAIEndpoint = s.localAIModel = ""; }},
        {"save folder with tilde is kept as written",
         {{"vantorell.saveFolderPath", "~/Shots"}},
         [](Settings& s) { s.saveFolderPath = "~/Shots"; }},
        {"save folder from the root is kept as written",
         {{"vantorell.saveFolderPath", "/srv/shots/../Shots"}},
         [](Settings& s) { s.saveFolderPath = "/srv/shots/../Shots"; }},
        // None of these names one folder: each would be made wherever the application was started.
        {"empty save folder", {{"vantorell.saveFolderPath", ""}}, [](Settings&) {}},
        {"relative save folder", {{"vantorell.saveFolderPath", "x"}}, [](Settings&) {}},
        {"save folder of a user who does not exist",
         {{"vantorell.saveFolderPath", "~nosuchuser123/x"}},
         [](Settings&) {}},
        {"save folder of dots", {{"vantorell.saveFolderPath", "./Shots"}}, [](Settings&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir caseDir;
        auto store = std::make_shared<LoggingStore>(GetParam().open(c.stored, caseDir.path()));
        const AppPreferences preferences(store);
        Settings expected = defaultSettings();
        c.expect(expected);
        EXPECT_EQ(settingsOf(preferences), expected);
        EXPECT_TRUE(store->log.isEmpty()) << store->log.join("; ").toStdString();
    }
}

TEST_P(AppPreferencesBackendTest, AssignedSettingsAreLoadedByTheNextLaunch) {
    const QString file = dir.path() + "/settings.conf";
    std::shared_ptr<SettingsStore> store = open();
    Settings assigned;
    {
        AppPreferences preferences(store);
        preferences.setSaveFolderPath("~/Bildschirmfotos – März");
        preferences.setAutoDismissOverlay(false);
        preferences.setAutoDismissSeconds(4.25);
        preferences.setAutoCopyOnCapture(true);
        preferences.setRecordSystemAudio(false);
        preferences.setRecordMicrophone(true);
        preferences.setShowQuickGuideOnStartup(false);
        preferences.setRecordingFormat(RecordingOutputFormat::gif);
        preferences.setRecordClickHighlights(true);
        preferences.setRecordKeystrokeHUD(true);
        preferences.setLocalAIProvider(LocalAIProvider::lmStudio);
        preferences.setLocalAIEndpoint("");
        preferences.setLocalAIModel("gemma3");
        assigned = settingsOf(preferences);
    }
    if (QString(GetParam().name) == "QSettingsFile")
        store = std::make_shared<QSettingsStore>(file);
    EXPECT_EQ(settingsOf(AppPreferences(store)), assigned);
}

TEST_P(AppPreferencesBackendTest, StoreKeepsValuesTheLoaderRefuses) {
    const QString file = dir.path() + "/settings.conf";
    std::shared_ptr<SettingsStore> store = open();
    AppPreferences(store).setAutoDismissSeconds(0);
    if (QString(GetParam().name) == "QSettingsFile")
        store = std::make_shared<QSettingsStore>(file);
    EXPECT_TRUE(store->contains("vantorell.autoDismissSeconds"));
    EXPECT_EQ(store->number("vantorell.autoDismissSeconds"), 0.0);
    EXPECT_EQ(AppPreferences(store).autoDismissSeconds(), 10.0);
}

INSTANTIATE_TEST_SUITE_P(Backends, AppPreferencesBackendTest, ::testing::ValuesIn(kBackends),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(info.param.name);
                         });

class AppPreferencesTest : public ::testing::Test {
protected:
    std::shared_ptr<LoggingStore> store =
        std::make_shared<LoggingStore>(std::make_shared<InMemorySettingsStore>());
    AppPreferences preferences{store};
};

TEST_F(AppPreferencesTest, EveryAssignmentAnnouncesThenWritesAlsoForAnUnchangedValue) {
    const QMetaObject* meta = preferences.metaObject();
    int settingCount = 0;
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        SCOPED_TRACE(property.name());
        ++settingCount;
        store->log.clear();
        QSignalSpy own(&preferences, property.notifySignal());
        const QMetaObject::Connection connection =
            QObject::connect(&preferences, &AppPreferences::changed, [&] { store->log.append("announced"); });

        const QVariant current = property.read(&preferences);
        ASSERT_TRUE(property.write(&preferences, current));
        ASSERT_TRUE(property.write(&preferences, current));

        QObject::disconnect(connection);
        EXPECT_EQ(own.count(), 2);
        ASSERT_EQ(store->log.size(), 4);
        const QString key = QStringLiteral("vantorell.") + property.name();
        EXPECT_EQ(store->log[0], "announced");
        EXPECT_TRUE(store->log[1].startsWith("write " + key + "=")) << store->log[1].toStdString();
        EXPECT_EQ(store->log[2], "announced");
        EXPECT_EQ(property.read(&preferences), current);
    }
    EXPECT_EQ(settingCount, 13);
}

TEST_F(AppPreferencesTest, EnumerationsAreWrittenAsTheirRawText) {
    preferences.setRecordingFormat(RecordingOutputFormat::gif);
    preferences.setLocalAIProvider(LocalAIProvider::lmStudio);
    preferences.setAutoDismissSeconds(-1.5);
    EXPECT_EQ(store->log,
              QStringList({"write vantorell.recordingFormat=gif", "write vantorell.localAIProvider=lmStudio",
                           "write vantorell.autoDismissSeconds=-1.5"}));
}

TEST_F(AppPreferencesTest, SwitchingProviderResetsEndpointAndModelInThreeAssignments) {
    preferences.setLocalAIEndpoint("http://10.0.0.2:9999");
    preferences.setLocalAIModel("my-model");
    store->log.clear();
    QStringList announced;
    QObject::connect(&preferences, &AppPreferences::localAIProviderChanged, [&] { announced << "provider"; });
    QObject::connect(&preferences, &AppPreferences::localAIEndpointChanged, [&] { announced << "endpoint"; });
    QObject::connect(&preferences, &AppPreferences::localAIModelChanged, [&] { announced << "model"; });

    preferences.switchLocalAIProvider(LocalAIProvider::ollama);
    EXPECT_EQ(preferences.localAIEndpoint(), "http://127.0.0.1:11434");
    EXPECT_EQ(preferences.localAIModel(), "llama3.2-vision");
    EXPECT_EQ(announced, QStringList({"provider", "endpoint", "model"}));
    EXPECT_EQ(store->log, QStringList({"write vantorell.localAIProvider=ollama",
                                       "write vantorell.localAIEndpoint=http://127.0.0.1:11434",
                                       "write vantorell.localAIModel=llama3.2-vision"}));

    preferences.switchLocalAIProvider(LocalAIProvider::lmStudio);
    EXPECT_EQ(settingsOf(preferences).localAIProvider, LocalAIProvider::lmStudio);
    EXPECT_EQ(preferences.localAIEndpoint(), "http://127.0.0.1:1234");
    EXPECT_EQ(preferences.localAIModel(), "local-model");
}

TEST_F(AppPreferencesTest, AssigningTheProviderAloneKeepsEndpointAndModel) {
    preferences.setLocalAIProvider(LocalAIProvider::lmStudio);
    EXPECT_EQ(preferences.localAIEndpoint(), "http://127.0.0.1:11434");
    EXPECT_EQ(preferences.localAIModel(), "llama3.2-vision");
}

TEST_F(AppPreferencesTest, AnObserverAssigningAgainLeavesStoreAndPropertyAgreeing) {
    QObject::connect(&preferences, &AppPreferences::localAIModelChanged, [&] {
        if (preferences.localAIModel().isEmpty())
            preferences.setLocalAIModel("fallback");
    });
    preferences.setLocalAIModel("");
    EXPECT_EQ(preferences.localAIModel(), "fallback");
    EXPECT_EQ(store->object("vantorell.localAIModel").toString(), "fallback");
}

TEST_F(AppPreferencesTest, SaveFolderURLExpandsALeadingTildeAndMarksADirectory) {
    // HOME points into the test's temporary folder; "~name" must still find the account's home.
    const QString home = QDir::homePath();
    const passwd* me = getpwuid(getuid());
    ASSERT_NE(me, nullptr);
    struct Case {
        QString path;
        QString expected;
    };
    const Case cases[] = {
        {"~/Shots", home + "/Shots/"},
        {"~", home + "/"},
        {"~/Shots/", home + "/Shots/"},
        {"/srv/captures", "/srv/captures/"},
        {"/srv/~captures", "/srv/~captures/"},
        {"~" + QFile::decodeName(me->pw_name) + "/Shots", QFile::decodeName(me->pw_dir) + "/Shots/"},
        // Paths that name no folder of their own are the default folder's.
        {"~no-such-user-vantorell/Shots", AppPreferences::defaultSaveFolderURL().toLocalFile()},
        {"Shots", AppPreferences::defaultSaveFolderURL().toLocalFile()},
        {"", AppPreferences::defaultSaveFolderURL().toLocalFile()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        preferences.setSaveFolderPath(c.path);
        const QUrl url = preferences.saveFolderURL();
        EXPECT_TRUE(url.isLocalFile());
        EXPECT_EQ(url.toLocalFile(), c.expected);
    }
    EXPECT_EQ(AppPreferences::defaultSaveFolderURL().toLocalFile(),
              QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + "/Vantorell/");
}

class EnsureSaveFolderTest : public AppPreferencesTest {
protected:
    QString path(const QString& relative) const { return dir.path() + "/" + relative; }

    QTemporaryDir dir;
};

TEST_F(EnsureSaveFolderTest, CreatesMissingLevelsAndAcceptsWhateverIsThere) {
    preferences.setSaveFolderPath(path("one/two"));
    EXPECT_EQ(preferences.ensureSaveFolderExists().toLocalFile(), path("one/two/"));
    EXPECT_TRUE(QFileInfo(path("one/two")).isDir());

    // Already there: nothing new inside, same answer.
    EXPECT_EQ(preferences.ensureSaveFolderExists().toLocalFile(), path("one/two/"));
    EXPECT_TRUE(QDir(path("one/two")).isEmpty());

    QFile file(path("plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    preferences.setSaveFolderPath(path("plain"));
    EXPECT_EQ(preferences.ensureSaveFolderExists().toLocalFile(), path("plain/"));
    EXPECT_TRUE(QFileInfo(path("plain")).isFile());
}

// An empty or relative path would have the folder made wherever the application was started: the
// default folder is made instead, and nothing where the application runs.
TEST_F(EnsureSaveFolderTest, APathNamingNoFolderGivesTheDefaultFolder) {
    const QString startedIn = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QString defaultFolder = AppPreferences::defaultSaveFolderURL().toLocalFile();
    for (const QString folder : {"", "x", "~nosuchuser123/x", "./x"}) {
        SCOPED_TRACE(folder.toStdString());
        preferences.setSaveFolderPath(folder);
        try {
            EXPECT_EQ(preferences.ensureSaveFolderExists().toLocalFile(), defaultFolder);
        } catch (const SystemError& error) {
            ADD_FAILURE() << error.message().toStdString();
        }
        EXPECT_TRUE(QFileInfo(defaultFolder).isDir());
        EXPECT_TRUE(QDir(dir.path()).isEmpty());
    }
    QDir::setCurrent(startedIn);
}

TEST_F(EnsureSaveFolderTest, ExpandsTheTildeBeforeCreating) {
    preferences.setSaveFolderPath("~/Captures/Today");
    EXPECT_EQ(preferences.ensureSaveFolderExists().toLocalFile(), QDir::homePath() + "/Captures/Today/");
    EXPECT_TRUE(QFileInfo(QDir::homePath() + "/Captures/Today").isDir());
}

TEST_F(EnsureSaveFolderTest, PassesTheFileSystemsErrorOnAndKeepsParentsItMade) {
    QFile file(path("plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile::link(path("nowhere"), path("dangling")));
    const QString tooLong(300, QLatin1Char('x'));
    struct Case {
        QString folder;
        int code;
    };
    const Case cases[] = {
        {path("plain/inside"), ENOTDIR},
        {path("made/") + tooLong, ENAMETOOLONG},
        {path("dangling"), EEXIST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.left(80).toStdString());
        preferences.setSaveFolderPath(c.folder);
        try {
            preferences.ensureSaveFolderExists();
            ADD_FAILURE() << "no error";
        } catch (const SystemError& error) {
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.message(), SystemError::fromErrno(c.code, c.folder).message());
        }
    }
    EXPECT_TRUE(QFileInfo(path("made")).isDir());
    EXPECT_FALSE(QFileInfo::exists(path("nowhere")));
}

TEST(AppPreferencesSharedTest, IsOneInstanceThatTestsCanReplace) {
    AppPreferences& shared = AppPreferences::shared();
    EXPECT_EQ(&AppPreferences::shared(), &shared);

    AppPreferences own(std::make_shared<InMemorySettingsStore>());
    AppPreferences::overrideShared(&own);
    EXPECT_EQ(&AppPreferences::shared(), &own);
    AppPreferences::overrideShared(nullptr);
    EXPECT_EQ(&AppPreferences::shared(), &shared);
}

} // namespace
} // namespace vantorell
