#include "VantorellCore/Preferences/AppPreferences.h"

#include "VantorellCore/Preferences/QSettingsStore.h"
#include "VantorellCore/Support/UserFacingError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantorell {

namespace {

const QString kSaveFolderPathKey = QStringLiteral("vantorell.saveFolderPath");
const QString kAutoDismissOverlayKey = QStringLiteral("vantorell.autoDismissOverlay");
const QString kAutoDismissSecondsKey = QStringLiteral("vantorell.autoDismissSeconds");
const QString kAutoCopyOnCaptureKey = QStringLiteral("vantorell.autoCopyOnCapture");
const QString kRecordSystemAudioKey = QStringLiteral("vantorell.recordSystemAudio");
const QString kRecordMicrophoneKey = QStringLiteral("vantorell.recordMicrophone");
const QString kShowQuickGuideOnStartupKey = QStringLiteral("vantorell.showQuickGuideOnStartup");
const QString kRecordingFormatKey = QStringLiteral("vantorell.recordingFormat");
const QString kRecordClickHighlightsKey = QStringLiteral("vantorell.recordClickHighlights");
const QString kRecordKeystrokeHUDKey = QStringLiteral("vantorell.recordKeystrokeHUD");
const QString kLocalAIProviderKey = QStringLiteral("vantorell.localAIProvider");
const QString kLocalAIEndpointKey = QStringLiteral("vantorell.localAIEndpoint");
const QString kLocalAIModelKey = QStringLiteral("vantorell.localAIModel");

constexpr double kDefaultAutoDismissSeconds = 10.0;

std::atomic<AppPreferences*> sharedOverride{nullptr};

QString defaultSaveFolderPath() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return QDir::cleanPath(desktop + QStringLiteral("/Vantorell"));
}

bool booleanOrTrueWhenAbsent(const SettingsStore& store, const QString& key) {
    return store.contains(key) ? store.boolean(key) : true;
}

std::optional<QString> homeOfUser(const QString& name) {
    const QByteArray encoded = name.toLocal8Bit();
    const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    while (getpwnam_r(encoded.constData(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (found == nullptr || found->pw_dir == nullptr)
        return std::nullopt;
    return QFile::decodeName(found->pw_dir);
}

// "~" and "~/..." name the current user's home, "~name/..." that user's home; a user the system
// does not know leaves the path as it is.
QString expandingTilde(const QString& path) {
    if (!path.startsWith(QLatin1Char('~')))
        return path;
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    const std::optional<QString> home =
        user.isEmpty() ? std::optional<QString>(QDir::homePath()) : homeOfUser(user);
    if (!home)
        return path;
    return *home + rest;
}

bool isDirectory(const QByteArray& path) {
    struct stat status {};
    return ::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Makes `path` and every missing parent with default permissions, as `mkdir -p` does. Unlike
// QDir::mkpath it keeps the system's reason for a failure so that the user sees it.
void createDirectoryWithParents(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty())
        throw SystemError::fromErrno(ENOENT, path);
    for (qsizetype end = 1; end <= native.size(); ++end) {
        if (end < native.size() && native.at(end) != '/')
            continue;
        const QByteArray prefix = native.left(end);
        if (prefix.endsWith('/') || isDirectory(prefix))
            continue;
        if (::mkdir(prefix.constData(), 0777) == 0)
            continue;
        const int code = errno;
        // A directory someone made in between is fine; something else in the way of a parent is
        // left for the next level's mkdir to name (ENOTDIR).
        if (code == EEXIST && (end < native.size() || isDirectory(prefix)))
            continue;
        throw SystemError::fromErrno(code, path);
    }
}

} // namespace

AppPreferences::AppPreferences(std::shared_ptr<SettingsStore> defaults, QObject* parent)
    : QObject(parent), defaults_(std::move(defaults)) {
    const SettingsStore& store = *defaults_;
    saveFolderPath_ = store.string(kSaveFolderPathKey).value_or(defaultSaveFolderPath());
    autoDismissOverlay_ = booleanOrTrueWhenAbsent(store, kAutoDismissOverlayKey);
    const double seconds = store.number(kAutoDismissSecondsKey);
    autoDismissSeconds_ = seconds > 0 ? seconds : kDefaultAutoDismissSeconds;
    autoCopyOnCapture_ = store.boolean(kAutoCopyOnCaptureKey);
    recordSystemAudio_ = booleanOrTrueWhenAbsent(store, kRecordSystemAudioKey);
    recordMicrophone_ = store.boolean(kRecordMicrophoneKey);
    showQuickGuideOnStartup_ = booleanOrTrueWhenAbsent(store, kShowQuickGuideOnStartupKey);
    recordingFormat_ =
        fromRawValue<RecordingOutputFormat>(store.string(kRecordingFormatKey).value_or(QString()))
            .value_or(RecordingOutputFormat::mp4);
    recordClickHighlights_ = store.boolean(kRecordClickHighlightsKey);
    recordKeystrokeHUD_ = store.boolean(kRecordKeystrokeHUDKey);
    localAIProvider_ = fromRawValue<LocalAIProvider>(store.string(kLocalAIProviderKey).value_or(QString()))
                           .value_or(LocalAIProvider::ollama);
    localAIEndpoint_ = store.string(kLocalAIEndpointKey).value_or(defaultEndpoint(localAIProvider_));
    localAIModel_ = store.string(kLocalAIModelKey).value_or(defaultModel(localAIProvider_));
}

AppPreferences& AppPreferences::shared() {
    static AppPreferences instance(std::make_shared<QSettingsStore>());
    if (AppPreferences* override = sharedOverride.load())
        return *override;
    return instance;
}

void AppPreferences::overrideShared(AppPreferences* preferences) {
    sharedOverride.store(preferences);
}

QUrl AppPreferences::defaultSaveFolderURL() {
    return QUrl::fromLocalFile(defaultSaveFolderPath() + QLatin1Char('/'));
}

QUrl AppPreferences::saveFolderURL() const {
    QString path = expandingTilde(saveFolderPath_);
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return QUrl::fromLocalFile(path);
}

QUrl AppPreferences::ensureSaveFolderExists() const {
    const QUrl url = saveFolderURL();
    QString path = url.toLocalFile();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // Anything at the path counts, a regular file too (the directory URL's slash would hide it).
    if (path.isEmpty() || !QFileInfo::exists(path))
        createDirectoryWithParents(path);
    return url;
}

void AppPreferences::switchLocalAIProvider(LocalAIProvider provider) {
    setLocalAIProvider(provider);
    setLocalAIEndpoint(defaultEndpoint(provider));
    setLocalAIModel(defaultModel(provider));
}

// Setters write the property's value after the observers ran, not their argument: an observer
// that assigns again from its handler then leaves the store agreeing with the property.
void AppPreferences::announce(void (AppPreferences::*signal)()) {
    (this->*signal)();
    emit changed();
}

void AppPreferences::setSaveFolderPath(const QString& value) {
    saveFolderPath_ = value;
    announce(&AppPreferences::saveFolderPathChanged);
    defaults_->setString(kSaveFolderPathKey, saveFolderPath_);
}

void AppPreferences::setAutoDismissOverlay(bool value) {
    autoDismissOverlay_ = value;
    announce(&AppPreferences::autoDismissOverlayChanged);
    defaults_->setBoolean(kAutoDismissOverlayKey, autoDismissOverlay_);
}

void AppPreferences::setAutoDismissSeconds(double value) {
    autoDismissSeconds_ = value;
    announce(&AppPreferences::autoDismissSecondsChanged);
    defaults_->setNumber(kAutoDismissSecondsKey, autoDismissSeconds_);
}

void AppPreferences::setAutoCopyOnCapture(bool value) {
    autoCopyOnCapture_ = value;
    announce(&AppPreferences::autoCopyOnCaptureChanged);
    defaults_->setBoolean(kAutoCopyOnCaptureKey, autoCopyOnCapture_);
}

void AppPreferences::setRecordSystemAudio(bool value) {
    recordSystemAudio_ = value;
    announce(&AppPreferences::recordSystemAudioChanged);
    defaults_->setBoolean(kRecordSystemAudioKey, recordSystemAudio_);
}

void AppPreferences::setRecordMicrophone(bool value) {
    recordMicrophone_ = value;
    announce(&AppPreferences::recordMicrophoneChanged);
    defaults_->setBoolean(kRecordMicrophoneKey, recordMicrophone_);
}

void AppPreferences::setShowQuickGuideOnStartup(bool value) {
    showQuickGuideOnStartup_ = value;
    announce(&AppPreferences::showQuickGuideOnStartupChanged);
    defaults_->setBoolean(kShowQuickGuideOnStartupKey, showQuickGuideOnStartup_);
}

void AppPreferences::setRecordingFormat(RecordingOutputFormat value) {
    recordingFormat_ = value;
    announce(&AppPreferences::recordingFormatChanged);
    defaults_->setString(kRecordingFormatKey, rawValue(recordingFormat_));
}

void AppPreferences::setRecordClickHighlights(bool value) {
    recordClickHighlights_ = value;
    announce(&AppPreferences::recordClickHighlightsChanged);
    defaults_->setBoolean(kRecordClickHighlightsKey, recordClickHighlights_);
}

void AppPreferences::setRecordKeystrokeHUD(bool value) {
    recordKeystrokeHUD_ = value;
    announce(&AppPreferences::recordKeystrokeHUDChanged);
    defaults_->setBoolean(kRecordKeystrokeHUDKey, recordKeystrokeHUD_);
}

void AppPreferences::setLocalAIProvider(LocalAIProvider value) {
    localAIProvider_ = value;
    announce(&AppPreferences::localAIProviderChanged);
    defaults_->setString(kLocalAIProviderKey, rawValue(localAIProvider_));
}

void AppPreferences::setLocalAIEndpoint(const QString& value) {
    localAIEndpoint_ = value;
    announce(&AppPreferences::localAIEndpointChanged);
    defaults_->setString(kLocalAIEndpointKey, localAIEndpoint_);
}

void AppPreferences::setLocalAIModel(const QString& value) {
    localAIModel_ = value;
    announce(&AppPreferences::localAIModelChanged);
    defaults_->setString(kLocalAIModelKey, localAIModel_);
}

} // namespace vantorell
