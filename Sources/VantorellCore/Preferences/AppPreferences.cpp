#include "VantorellCore/Preferences/AppPreferences.h"

#include "VantorellCore/Export/SaveFolder.h"
#include "VantorellCore/Preferences/QSettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>
#include <cassert>

namespace vantorell {

namespace {

using Setting = AppPreferences::Setting;
using Value = AppPreferences::Value;
using Loaded = std::array<Value, AppPreferences::settingCount>;

std::atomic<AppPreferences*> sharedOverride{nullptr};

QString defaultSaveFolderPath() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return QDir::cleanPath(desktop + QStringLiteral("/Vantorell"));
}

LocalAIProvider loadedProvider(const Loaded& loaded) {
    return std::get<LocalAIProvider>(loaded[std::size_t(Setting::localAIProvider)]);
}

// How a stored entry becomes the setting's value; `loaded` holds the settings above it in the
// table, for defaults that follow another setting.
using LoadRule = Value (*)(const SettingsStore& store, const QString& key, const Loaded& loaded);

template <bool whenAbsent> Value booleanOr(const SettingsStore& store, const QString& key, const Loaded&) {
    return store.contains(key) ? store.boolean(key) : whenAbsent;
}

template <typename Enum, Enum fallback>
Value enumerationOr(const SettingsStore& store, const QString& key, const Loaded&) {
    return fromRawValue<Enum>(store.string(key).value_or(QString())).value_or(fallback);
}

// The longest delay a stored value may ask of the card; beyond it (up to infinity, or NaN) the value
// was never set by a person and would keep the card for good.
constexpr double longestAutoDismissSeconds = 24 * 60 * 60;

Value positiveSecondsOrTen(const SettingsStore& store, const QString& key, const Loaded&) {
    const double seconds = store.number(key);
    return seconds > 0 && seconds <= longestAutoDismissSeconds ? seconds : 10.0;
}

// Only a path from the root names one folder: an empty or relative one (a "~user" that names
// nobody stays relative) would put captures wherever the application happened to be started.
bool namesAFolder(const QString& path) {
    return SaveFolder::expandingTilde(path).startsWith(QLatin1Char('/'));
}

Value folderOrDesktop(const SettingsStore& store, const QString& key, const Loaded&) {
    const std::optional<QString> stored = store.string(key);
    return stored && namesAFolder(*stored) ? *stored : defaultSaveFolderPath();
}

Value endpointOrProviders(const SettingsStore& store, const QString& key, const Loaded& loaded) {
    return store.string(key).value_or(defaultEndpoint(loadedProvider(loaded)));
}

Value modelOrProviders(const SettingsStore& store, const QString& key, const Loaded& loaded) {
    return store.string(key).value_or(defaultModel(loadedProvider(loaded)));
}

struct SettingDescriptor {
    Setting setting;
    const char* name;
    LoadRule load;
    void (AppPreferences::*changed)();
};

// The settings, each once: its name (the property's and the key's), how it loads (which gives its
// type and default) and its change signal.
const std::array<SettingDescriptor, AppPreferences::settingCount> settingTable{{
    {Setting::saveFolderPath, "saveFolderPath", folderOrDesktop, &AppPreferences::saveFolderPathChanged},
    {Setting::autoDismissOverlay, "autoDismissOverlay", booleanOr<true>,
     &AppPreferences::autoDismissOverlayChanged},
    {Setting::autoDismissSeconds, "autoDismissSeconds", positiveSecondsOrTen,
     &AppPreferences::autoDismissSecondsChanged},
    {Setting::autoCopyOnCapture, "autoCopyOnCapture", booleanOr<false>,
     &AppPreferences::autoCopyOnCaptureChanged},
    {Setting::recordSystemAudio, "recordSystemAudio", booleanOr<true>,
     &AppPreferences::recordSystemAudioChanged},
    {Setting::recordMicrophone, "recordMicrophone", booleanOr<false>,
     &AppPreferences::recordMicrophoneChanged},
    {Setting::showQuickGuideOnStartup, "showQuickGuideOnStartup", booleanOr<true>,
     &AppPreferences::showQuickGuideOnStartupChanged},
    {Setting::recordingFormat, "recordingFormat",
     enumerationOr<RecordingOutputFormat, RecordingOutputFormat::mp4>,
     &AppPreferences::recordingFormatChanged},
    {Setting::recordClickHighlights, "recordClickHighlights", booleanOr<false>,
     &AppPreferences::recordClickHighlightsChanged},
    {Setting::recordKeystrokeHUD, "recordKeystrokeHUD", booleanOr<false>,
     &AppPreferences::recordKeystrokeHUDChanged},
    {Setting::localAIProvider, "localAIProvider", enumerationOr<LocalAIProvider, LocalAIProvider::ollama>,
     &AppPreferences::localAIProviderChanged},
    {Setting::localAIEndpoint, "localAIEndpoint", endpointOrProviders,
     &AppPreferences::localAIEndpointChanged},
    {Setting::localAIModel, "localAIModel", modelOrProviders, &AppPreferences::localAIModelChanged},
}};

const SettingDescriptor& descriptor(Setting setting) {
    const SettingDescriptor& found = settingTable[std::size_t(setting)];
    assert(found.setting == setting);
    return found;
}

// Enumerations are stored by their raw value, everything else as it is.
void write(SettingsStore& store, const QString& key, const Value& value) {
    std::visit(
        [&](const auto& plain) {
            using T = std::decay_t<decltype(plain)>;
            if constexpr (std::is_same_v<T, bool>)
                store.setBoolean(key, plain);
            else if constexpr (std::is_same_v<T, double>)
                store.setNumber(key, plain);
            else if constexpr (std::is_same_v<T, QString>)
                store.setString(key, plain);
            else
                store.setString(key, rawValue(plain));
        },
        value);
}

} // namespace

AppPreferences::AppPreferences(std::shared_ptr<SettingsStore> defaults, QObject* parent)
    : QObject(parent), defaults_(std::move(defaults)) {
    for (const SettingDescriptor& entry : settingTable)
        values_[std::size_t(entry.setting)] = entry.load(*defaults_, key(entry.setting), values_);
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

QString AppPreferences::key(Setting setting) {
    return QStringLiteral("vantorell.") + QLatin1String(descriptor(setting).name);
}

QUrl AppPreferences::saveFolderURL() const {
    if (!namesAFolder(saveFolderPath()))
        return defaultSaveFolderURL();
    QString path = SaveFolder::expandingTilde(saveFolderPath());
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return QUrl::fromLocalFile(path);
}

QUrl AppPreferences::ensureSaveFolderExists() const {
    const QUrl url = saveFolderURL();
    QString path = url.toLocalFile();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // Anything at the path counts, a regular file too (the directory URL's slash would hide it).
    if (!QFileInfo::exists(path))
        SaveFolder::createWithParents(path);
    return url;
}

void AppPreferences::switchLocalAIProvider(LocalAIProvider provider) {
    setLocalAIProvider(provider);
    setLocalAIEndpoint(defaultEndpoint(provider));
    setLocalAIModel(defaultModel(provider));
}

void AppPreferences::flip(Setting setting) {
    assign(setting, !get<bool>(setting));
}

void AppPreferences::assign(Setting setting, Value value) {
    const SettingDescriptor& entry = descriptor(setting);
    Value& slot = values_[std::size_t(setting)];
    assert(slot.index() == value.index());
    slot = std::move(value);
    (this->*entry.changed)();
    emit changed();
    write(*defaults_, key(setting), slot);
}

} // namespace vantorell
