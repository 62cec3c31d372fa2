#pragma once

#include "VantorellCore/Preferences/LocalAIProvider.h"
#include "VantorellCore/Preferences/RecordingOutputFormat.h"
#include "VantorellCore/Preferences/SettingsStore.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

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
    // Loads every setting from `defaults` without writing anything to it.
    explicit AppPreferences(std::shared_ptr<SettingsStore> defaults, QObject* parent = nullptr);

    // The one instance of the application, on the user's own settings, made on first use.
    static AppPreferences& shared();
    // Puts `preferences` in place of the shared instance (tests give one on a store of their
    // own); nullptr restores the application's own.
    static void overrideShared(AppPreferences* preferences);

    // The folder captures go to unless the user picked another: "Vantorell" in the desktop folder.
    static QUrl defaultSaveFolderURL();

    // `saveFolderPath` with a leading "~" expanded, as a directory URL. Does not look at the disk.
    QUrl saveFolderURL() const;

    // Creates the save folder and its missing parents when nothing is at its path, and returns
    // its URL. Anything already at the path counts as present. Throws SystemError with the file
    // system's own description when the folder cannot be made.
    QUrl ensureSaveFolderExists() const;

    // Chooses `provider` and resets the endpoint and model to its defaults, also when it is
    // already the chosen one: three assignments, provider first.
    void switchLocalAIProvider(LocalAIProvider provider);

    SettingsStore& defaults() const { return *defaults_; }

    QString saveFolderPath() const { return saveFolderPath_; }
    bool autoDismissOverlay() const { return autoDismissOverlay_; }
    double autoDismissSeconds() const { return autoDismissSeconds_; }
    bool autoCopyOnCapture() const { return autoCopyOnCapture_; }
    bool recordSystemAudio() const { return recordSystemAudio_; }
    bool recordMicrophone() const { return recordMicrophone_; }
    bool showQuickGuideOnStartup() const { return showQuickGuideOnStartup_; }
    RecordingOutputFormat recordingFormat() const { return recordingFormat_; }
    bool recordClickHighlights() const { return recordClickHighlights_; }
    bool recordKeystrokeHUD() const { return recordKeystrokeHUD_; }
    LocalAIProvider localAIProvider() const { return localAIProvider_; }
    QString localAIEndpoint() const { return localAIEndpoint_; }
    QString localAIModel() const { return localAIModel_; }

    void setSaveFolderPath(const QString& value);
    void setAutoDismissOverlay(bool value);
    void setAutoDismissSeconds(double value);
    void setAutoCopyOnCapture(bool value);
    void setRecordSystemAudio(bool value);
    void setRecordMicrophone(bool value);
    void setShowQuickGuideOnStartup(bool value);
    void setRecordingFormat(RecordingOutputFormat value);
    void setRecordClickHighlights(bool value);
    void setRecordKeystrokeHUD(bool value);
    void setLocalAIProvider(LocalAIProvider value);
    void setLocalAIEndpoint(const QString& value);
    void setLocalAIModel(const QString& value);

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
    void announce(void (AppPreferences::*signal)());

    std::shared_ptr<SettingsStore> defaults_;
    QString saveFolderPath_;
    bool autoDismissOverlay_ = true;
    double autoDismissSeconds_ = 10.0;
    bool autoCopyOnCapture_ = false;
    bool recordSystemAudio_ = true;
    bool recordMicrophone_ = false;
    bool showQuickGuideOnStartup_ = true;
    RecordingOutputFormat recordingFormat_ = RecordingOutputFormat::mp4;
    bool recordClickHighlights_ = false;
    bool recordKeystrokeHUD_ = false;
    LocalAIProvider localAIProvider_ = LocalAIProvider::ollama;
    QString localAIEndpoint_;
    QString localAIModel_;
};

} // namespace vantorell
