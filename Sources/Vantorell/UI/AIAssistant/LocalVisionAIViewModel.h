#pragma once

#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/AI/CloudExtractError.h"
#include "VantorellCore/AI/CloudExtractJSONService.h"
#include "VantorellCore/AI/LocalAIError.h"
#include "VantorellCore/AI/LocalAIPreset.h"
#include "VantorellCore/Support/Scheduler.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace vantorell {

// The failure of the AI window's last run.
using VisionAIErrorState = std::variant<CloudExtractError, LocalAIError>;

// How the AI window hands answers and requests back to the application.
struct LocalVisionAICallbacks {
    std::function<void(const QString&)> onCopyMarkdown;
    std::function<void(const QString&)> onCopyJSON;
    std::function<void()> onOpenPreferences;
};

// Everything the AI assistant window knows and does, without a widget: the screenshot, the
// chosen preset and prompt, the state of the last run and the actions behind every control. The
// window only draws this object and forwards clicks to it.
//
// Runs are never cancelled and each co-owns this object, so a run may end after its window has
// closed: nothing is drawn any more, but a cloud answer still reaches onCopyJSON. That is why the
// object only exists in a shared_ptr (create()).
class LocalVisionAIViewModel : public QObject, public std::enable_shared_from_this<LocalVisionAIViewModel> {
    Q_OBJECT
public:
    enum class ResultState { loading, error, answer, empty };

    static constexpr Millis copiedFlashDuration{1500};
    static constexpr Millis cloudCopiedFlashDuration{1800};
    // The order of the preset buttons.
    static constexpr std::array<LocalAIPreset, 3> presetOrder{
        LocalAIPreset::extractStructuredJSON, LocalAIPreset::describeAltText, LocalAIPreset::writeBugReport};

    // `cloudEndpoint` is where extractions go and whose host the texts name; `preferences` gives
    // the local provider, endpoint and model; `scheduler` times the requests and the copied look.
    static std::shared_ptr<LocalVisionAIViewModel> create(QImage image, LocalVisionAICallbacks callbacks,
                                                          QUrl cloudEndpoint, AppPreferences& preferences,
                                                          Scheduler& scheduler);

    const QImage& image() const { return image_; }
    AppPreferences& preferences() const { return preferences_; }
    const QUrl& cloudEndpoint() const { return cloudEndpoint_; }

    std::optional<LocalAIPreset> selectedPreset() const { return selectedPreset_; }
    const QString& customPrompt() const { return customPrompt_; }
    bool isLoading() const { return isLoading_; }
    bool activeModeIsCloud() const { return activeModeIsCloud_; }
    const QString& responseText() const { return responseText_; }
    bool responseIsJSON() const { return responseIsJSON_; }
    std::optional<std::int64_t> cloudQuotaRemaining() const { return cloudQuotaRemaining_; }
    std::optional<std::int64_t> cloudQuotaLimit() const { return cloudQuotaLimit_; }
    const std::optional<VisionAIErrorState>& errorState() const { return errorState_; }
    bool copiedFlash() const { return copiedFlash_; }

    // The Extract JSON preset with a blank prompt.
    bool isCloudSelected() const;
    // Whether the primary action would send the screenshot to the cloud service.
    bool primaryActionRunsCloud() const;
    // The window's header shows the cloud service rather than the local model.
    bool showsCloudLook() const;
    // The preset button drawn as selected: the preset of the run on show, or the one the primary
    // action would run; none while a typed question would run instead.
    std::optional<LocalAIPreset> highlightedPreset() const;
    ResultState resultState() const;

    // Texts that follow the state, the settings and the cloud endpoint.
    QString primaryButtonTitle() const;
    QString cloudHost() const;
    QString cloudBadgeText() const;
    QString localBadgeText() const;
    QString localEndpointText() const;
    QString loadingTitle() const;
    QString loadingSubtitle() const;
    QString emptyStateFootnote() const;
    QString footerText() const;
    // The footer names a quota, an endpoint address, or only the local provider.
    enum class FooterKind { quota, cloudEndpoint, localProvider };
    FooterKind footerKind() const;
    QString copyButtonTitle() const;
    QString copyButtonSymbol() const;
    bool canCopy() const;
    // The local error card's two help lines, one per provider; the provider of the last local run
    // is named with the host and port that run tried.
    QStringList localServerTips() const;

    // The prompt field's text, as typed.
    void setCustomPrompt(const QString& text);

    // The primary button and Return in the prompt field. Nothing while a run is in flight.
    void triggerPrimaryAction();
    // A preset button: selects it, clears the prompt and runs it at once.
    void choosePreset(LocalAIPreset preset);
    // "Retry Extract JSON" on the cloud error card.
    void retryCloudExtractJSON();
    // "Use Cloud Extract JSON" on the local error card.
    void useCloudExtractJSON();
    // "Retry Local" on the local error card.
    void retryLocal();
    // The gear and the local error card's "Preferences".
    void openPreferences();
    // The copy button.
    void copyResponse();

    void runCloudExtractJSON();
    void runLocalAnalysis(const QString& prompt);

signals:
    // Any state above or a local-model setting changed.
    void changed();

private:
    LocalVisionAIViewModel(QImage image, LocalVisionAICallbacks callbacks, QUrl cloudEndpoint,
                           AppPreferences& preferences, Scheduler& scheduler);

    struct LocalSettings {
        LocalAIProvider provider;
        QString endpoint;
        QString model;
    };

    // A run is in flight, or its answer or error is shown.
    bool showsRunOutcome() const;
    void beginRun(bool cloud);
    void finishWithError(VisionAIErrorState error);
    void flashCopied(Millis duration);
    static QCoro::Task<> performCloudRun(std::shared_ptr<LocalVisionAIViewModel> self);
    static QCoro::Task<> performLocalRun(std::shared_ptr<LocalVisionAIViewModel> self, LocalSettings settings,
                                         QString prompt);

    QImage image_;
    LocalVisionAICallbacks callbacks_;
    QUrl cloudEndpoint_;
    AppPreferences& preferences_;
    Scheduler& scheduler_;

    std::optional<LocalAIPreset> selectedPreset_ = LocalAIPreset::extractStructuredJSON;
    QString customPrompt_;
    bool isLoading_ = false;
    bool activeModeIsCloud_ = true;
    QString responseText_;
    bool responseIsJSON_ = false;
    std::optional<std::int64_t> cloudQuotaRemaining_;
    std::optional<std::int64_t> cloudQuotaLimit_;
    std::optional<VisionAIErrorState> errorState_;
    bool copiedFlash_ = false;
    std::optional<LocalSettings> lastLocalRun_;
};

} // namespace vantorell
