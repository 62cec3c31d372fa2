#include "Platform/Desktop/LoginItemService.h"

#include "ScopedVariable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantorell::platform {
namespace {

// Reads an Exec value back as a launcher does: the string escapes first, then the quoting, then
// "%%" as a literal percent sign. Returns the arguments.
QStringList execArguments(const QString& value) {
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            unescaped += value[i];
            continue;
        }
        const QChar next = value[++i];
        if (next == QLatin1Char('n'))
            unescaped += QLatin1Char('\n');
        else if (next == QLatin1Char('t'))
            unescaped += QLatin1Char('\t');
        else if (next == QLatin1Char('r'))
            unescaped += QLatin1Char('\r');
        else if (next == QLatin1Char('s'))
            unescaped += QLatin1Char(' ');
        else if (next == QLatin1Char('\\'))
            unescaped += QLatin1Char('\\');
        else
            unescaped += QLatin1Char('\\') + next;
    }
    QStringList arguments;
    QString current;
    bool quoted = false;
    bool inArgument = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < unescaped.size()) {
                current += unescaped[++i];
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = inArgument = true;
        } else if (c == QLatin1Char(' ')) {
            if (inArgument)
                arguments << current;
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        arguments << current;
    for (QString& argument : arguments)
        argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return arguments;
}

QString execValue(const QString& entryPath) {
    QFile file(entryPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5));
    return {};
}

class LoginItemServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config.isValid());
        configHome.emplace("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    }
    void TearDown() override { configHome.reset(); }

    QString entryPath() const { return config.filePath(QStringLiteral("autostart/vantorell.desktop")); }
    void writeEntry(const QByteArray& text) {
        ASSERT_TRUE(QDir().mkpath(config.filePath(QStringLiteral("autostart"))));
        QFile file(entryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir config;
    std::optional<testing::ScopedVariable> configHome;
};

TEST_F(LoginItemServiceTest, RegisteringWritesAValidEntryThatRunsTheExecutableWhateverItsPath) {
    const QString paths[] = {
        QStringLiteral("/usr/bin/vantorell"),
        QStringLiteral("/opt/My Apps/Vantorell/vantorell"),
        QStringLiteral("/home/u/100% ready/\"quoted\" 'single'/vantorell"),
        QStringLiteral("/home/u/back\\slash/$HOME/`id`/van torell"),
        QStringLiteral("/home/u/%f %U %%/vantorell"),
        QStringLiteral("/home/u/tab\there/new\nline/vantorell"),
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const LoginItemService service(path);
        EXPECT_EQ(service.registerItem(), std::nullopt);
        EXPECT_EQ(LoginItemService::entryPath(), entryPath());
        EXPECT_EQ(service.status(), LoginItemService::Status::enabled);
        EXPECT_EQ(execArguments(execValue(entryPath())), QStringList{path});

        QProcess validate;
        validate.start(QStringLiteral("desktop-file-validate"), {entryPath()});
        ASSERT_TRUE(validate.waitForFinished(30000)) << "desktop-file-validate is needed for this test";
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    }
}

TEST_F(LoginItemServiceTest, AnEntrySwitchedOffOrMissingIsNotEnabled) {
    const LoginItemService service(QStringLiteral("/usr/bin/vantorell"));
    EXPECT_EQ(service.status(), LoginItemService::Status::notRegistered);

    struct Case {
        const char* entry;
        LoginItemService::Status expected;
    };
    const Case cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=vantorell\n", LoginItemService::Status::enabled},
        {"[Desktop Entry]\nExec=vantorell\nHidden=true\n", LoginItemService::Status::notRegistered},
        {"[Desktop Entry]\nExec=vantorell\nHidden = true\n", LoginItemService::Status::notRegistered},
        {"[Desktop Entry]\nExec=vantorell\nX-GNOME-Autostart-enabled=false\n",
         LoginItemService::Status::notRegistered},
        {"[Desktop Entry]\nExec=vantorell\nHidden=false\nX-GNOME-Autostart-enabled=true\n",
         LoginItemService::Status::enabled},
        // Keys of another group do not switch the entry off.
        {"[Desktop Entry]\nExec=vantorell\n[Desktop Action x]\nHidden=true\n",
         LoginItemService::Status::enabled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        writeEntry(c.entry);
        EXPECT_EQ(service.status(), c.expected);
    }
}

TEST_F(LoginItemServiceTest, UnregisteringRemovesTheEntryAndNothingThereIsNoFailure) {
    const LoginItemService service(QStringLiteral("/usr/bin/vantorell"));
    EXPECT_EQ(service.unregisterItem(), std::nullopt);
    ASSERT_EQ(service.registerItem(), std::nullopt);
    EXPECT_EQ(service.unregisterItem(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(entryPath()));
    EXPECT_EQ(service.status(), LoginItemService::Status::notRegistered);
}

TEST_F(LoginItemServiceTest, AnAutostartFolderThatCannotBeMadeFailsWithTheSystemsReason) {
    QFile blocker(config.filePath(QStringLiteral("autostart")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const LoginItemService service(QStringLiteral("/usr/bin/vantorell"));
    const std::optional<QString> error = service.registerItem();
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->isEmpty());
    EXPECT_EQ(service.status(), LoginItemService::Status::notRegistered);
    EXPECT_TRUE(QFileInfo(config.filePath(QStringLiteral("autostart"))).isFile())
        << "the file was left alone";
}

TEST_F(LoginItemServiceTest, AConfigHomeThatIsNotAbsoluteFallsBackToTheHomeConfigFolder) {
    for (const char* value : {"", "relative/config"}) {
        SCOPED_TRACE(value);
        qputenv("XDG_CONFIG_HOME", value);
        EXPECT_EQ(LoginItemService::autostartFolder(),
                  QDir::homePath() + QStringLiteral("/.config/autostart"));
    }
}

} // namespace
} // namespace vantorell::platform
