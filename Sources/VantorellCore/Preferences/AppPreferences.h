#pragma once

#include "VantorellCore/Preferences/LocalAIProvider.h"
#include "VantorellCore/Preferences/RecordingOutputFormat.h"
#include "VantorellCore/Preferences/SettingsStore.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <array>
#include <cstddef>
#include <memory>
#include <variant>

namespace vantorell {

// The application's settings. They are read from the store once, when the object is made; from
// then on the properties are the truth and every assignment, also of an unchanged value,
// announces the change and then writes it back under "vantorell.<setting>".
class AppPreferences : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        QString saveFolderPath READ saveFolderPath WRITE setSaveFolderPath NOTIFY saveFolderPathChanged)
    Q_PROPERTY(bool autoDismissOverlay READ autoDismissOverlay WRITE setAutoDismissOverlay NOTIFY
                   autoDismissOverlayChanged)
    Q_PROPERTY(double autoDismissSeconds READ autoDismissSeconds WRITE setAutoDismissSeconds NOTIFY
                   autoDismissSecondsChanged)
    Q_PROPERTY(bool autoCopyOnCapture READ autoCopyOnCapture WRITE setAutoCopyOnCapture NOTIFY
                   autoCopyOnCaptureChanged)
    Q_PROPERTY(bool recordSystemAudio READ recordSystemAudio WRITE setRecordSystemAudio NOTIFY
                   recordSystemAudioChanged)
    Q_PROPERTY(
        bool recordMicrophone READ recordMicrophone WRITE setRecordMicrophone NOTIFY recordMicrophoneChanged)
    Q_PROPERTY(bool showQuickGuideOnStartup READ showQuickGuideOnStartup WRITE setShowQuickGuideOnStartup
                   NOTIFY showQuickGuideOnStartupChanged)
    Q_PROPERTY(vantorell::RecordingOutputFormat recordingFormat READ recordingFormat WRITE setRecordingFormat
                   NOTIFY recordingFormatChanged)
    Q_PROPERTY(bool recordClickHighlights READ recordClickHighlights WRITE setRecordClickHighlights NOTIFY
                   recordClickHighlightsChanged)
    Q_PROPERTY(bool recordKeystrokeHUD READ recordKeystrokeHUD WRITE setRecordKeystrokeHUD NOTIFY
                   recordKeystrokeHUDChanged)
    Q_PROPERTY(vantorell::LocalAIProvider localAIProvider READ localAIProvider WRITE setLocalAIProvider NOTIFY
                   localAIProviderChanged)
    Q_PROPERTY(
        QString localAIEndpoint READ localAIEndpoint WRITE setLocalAIEndpoint NOTIFY localAIEndpointChanged)
    Q_PROPERTY(QString localAIModel READ localAIModel WRITE setLocalAIModel NOTIFY localAIModelChanged)

public:
    // Every setting, in the order of the table the class is built from (AppPreferences.cpp: key,
    // type, default and load rule of each, written once).
    enum class Setting {
        saveFolderPath,
        autoDismissOverlay,
        autoDismissSeconds,
        autoCopyOnCapture,
        recordSystemAudio,
        recordMicrophone,
        showQuickGuideOnStartup,
        recordingFormat,
        recordClickHighlights,
        recordKeystrokeHUD,
        localAIProvider,
        localAIEndpoint,
        localAIModel,
    };
    static constexpr std::size_t settingCount = std::size_t(Setting::localAIModel) + 1;
    using Value = std::variant<bool, double, QString, RecordingOutputFormat, LocalAIProvider>;

    // Loads every setting from `defaults` without writing anything to it.
    explicit AppPreferences(std::shared_ptr<SettingsStore> defaults, QObject* parent = nullptr);

    // The one instance of the application, on the user's own settings, made on first use.
    static AppPreferences& shared();
    // Puts `preferences` in place of the shared instance (tests give one on a store of their
    // own); nullptr restores the application's own.
    static void overrideShared(AppPreferences* preferences);

    // The folder captures go to unless the user picked another: "Vantorell" in the desktop folder.
    static QUrl defaultSaveFolderURL();
    // The key a setting is stored under: "vantorell.<setting>".
    static QString key(Setting setting);

    // `saveFolderPath` with a leading "~" expanded, as a directory URL; the default folder's when
    // that is empty or relative. Does not look at the disk.
    QUrl saveFolderURL() const;

    // Creates the save folder and its missing parents when nothing is at its path, and returns
    // its URL. Anything already at the path counts as present. Throws SystemError with the file
    // system's own description when the folder cannot be made.
    QUrl ensureSaveFolderExists() const;

    // Chooses `provider` and resets the endpoint and model to its defaults, also when it is
    // already the chosen one: three assignments, provider first.
    void switchLocalAIProvider(LocalAIProvider provider);

    // Assigns the opposite of a Boolean setting (the chips and check marks that switch one).
    void flip(Setting setting);

    SettingsStore& defaults() const { return *defaults_; }

    QString saveFolderPath() const { return get<QString>(Setting::saveFolderPath); }
    bool autoDismissOverlay() const { return get<bool>(Setting::autoDismissOverlay); }
    double autoDismissSeconds() const { return get<double>(Setting::autoDismissSeconds); }
    bool autoCopyOnCapture() const { return get<bool>(Setting::autoCopyOnCapture); }
    bool recordSystemAudio() const { return get<bool>(Setting::recordSystemAudio); }
    bool recordMicrophone() const { return get<bool>(Setting::recordMicrophone); }
    bool showQuickGuideOnStartup() const { return get<bool>(Setting::showQuickGuideOnStartup); }
    RecordingOutputFormat recordingFormat() const {
        return get<RecordingOutputFormat>(Setting::recordingFormat);
    }
    bool recordClickHighlights() const { return get<bool>(Setting::recordClickHighlights); }
    bool recordKeystrokeHUD() const { return get<bool>(Setting::recordKeystrokeHUD); }
    LocalAIProvider localAIProvider() const { return get<LocalAIProvider>(Setting::localAIProvider); }
    QString localAIEndpoint() const { return get<QString>(Setting::localAIEndpoint); }
    QString localAIModel() const { return get<QString>(Setting::localAIModel); }

    void setSaveFolderPath(const QString& value) { assign(Setting::saveFolderPath, value); }
    void setAutoDismissOverlay(bool value) { assign(Setting::autoDismissOverlay, value); }
    void setAutoDismissSeconds(double value) { assign(Setting::autoDismissSeconds, value); }
    void setAutoCopyOnCapture(bool value) { assign(Setting::autoCopyOnCapture, value); }
    void setRecordSystemAudio(bool value) { assign(Setting::recordSystemAudio, value); }
    void setRecordMicrophone(bool value) { assign(Setting::recordMicrophone, value); }
    void setShowQuickGuideOnStartup(bool value) { assign(Setting::showQuickGuideOnStartup, value); }
    void setRecordingFormat(RecordingOutputFormat value) { assign(Setting::recordingFormat, value); }
    void setRecordClickHighlights(bool value) { assign(Setting::recordClickHighlights, value); }
    void setRecordKeystrokeHUD(bool value) { assign(Setting::recordKeystrokeHUD, value); }
    void setLocalAIProvider(LocalAIProvider value) { assign(Setting::localAIProvider, value); }
    void setLocalAIEndpoint(const QString& value) { assign(Setting::localAIEndpoint, value); }
    void setLocalAIModel(const QString& value) { assign(Setting::localAIModel, value); }

signals:
    void saveFolderPathChanged();
    void autoDismissOverlayChanged();
    void autoDismissSecondsChanged();
    void autoCopyOnCaptureChanged();
    void recordSystemAudioChanged();
    void recordMicrophoneChanged();
    void showQuickGuideOnStartupChanged();
    void recordingFormatChanged();
    void recordClickHighlightsChanged();
    void recordKeystrokeHUDChanged();
    void localAIProviderChanged();
    void localAIEndpointChanged();
    void localAIModelChanged();
    // After any setting's own signal, for views that show many settings at once.
    void changed();

private:
    template <typename T> const T& get(Setting setting) const {
        return std::get<T>(values_[std::size_t(setting)]);
    }
    // Announces the change, then writes the setting's value (not `value`: an observer that assigns
    // again from its handler then leaves the store agreeing with the property).
    void assign(Setting setting, Value value);

    std::shared_ptr<SettingsStore> defaults_;
    std::array<Value, settingCount> values_;
};

} // namespace vantorell
