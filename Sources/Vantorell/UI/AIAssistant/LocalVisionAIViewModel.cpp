#include "Vantorell/UI/AIAssistant/LocalVisionAIViewModel.h"

#include "VantorellCore/AI/LocalVisionAIService.h"

namespace vantorell {

namespace {

const QString kCloudModelName = QStringLiteral("Gemini 3.5 Flash-Lite");

bool isBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

} // namespace

std::shared_ptr<LocalVisionAIViewModel>
LocalVisionAIViewModel::create(QImage image, LocalVisionAICallbacks callbacks, QUrl cloudEndpoint,
                               AppPreferences& preferences, Scheduler& scheduler) {
    return std::shared_ptr<LocalVisionAIViewModel>(new LocalVisionAIViewModel(
        std::move(image), std::move(callbacks), std::move(cloudEndpoint), preferences, scheduler));
}

LocalVisionAIViewModel::LocalVisionAIViewModel(QImage image, LocalVisionAICallbacks callbacks,
                                               QUrl cloudEndpoint, AppPreferences& preferences,
                                               Scheduler& scheduler)
    : image_(std::move(image)), callbacks_(std::move(callbacks)), cloudEndpoint_(std::move(cloudEndpoint)),
      preferences_(preferences), scheduler_(scheduler) {
    // The local badge, loading text and footer name the provider, model and endpoint as they are now.
    connect(&preferences_, &AppPreferences::changed, this, &LocalVisionAIViewModel::changed);
}

bool LocalVisionAIViewModel::isCloudSelected() const {
    return selectedPreset_ == LocalAIPreset::extractStructuredJSON && isBlank(customPrompt_);
}

bool LocalVisionAIViewModel::primaryActionRunsCloud() const {
    return isBlank(customPrompt_) &&
           (!selectedPreset_ || *selectedPreset_ == LocalAIPreset::extractStructuredJSON);
}

bool LocalVisionAIViewModel::showsRunOutcome() const {
    return isLoading_ || errorState_ || !responseText_.isEmpty();
}

bool LocalVisionAIViewModel::showsCloudLook() const {
    // One mode at a time: while a run or its outcome is on show, header and presets name that run's
    // mode, whatever is typed meanwhile; otherwise they name where the primary action would go.
    if (showsRunOutcome())
        return activeModeIsCloud_;
    return primaryActionRunsCloud();
}

std::optional<LocalAIPreset> LocalVisionAIViewModel::highlightedPreset() const {
    if (showsRunOutcome() || isBlank(customPrompt_))
        return selectedPreset_;
    // A typed question runs instead of the preset.
    return std::nullopt;
}

LocalVisionAIViewModel::ResultState LocalVisionAIViewModel::resultState() const {
    if (isLoading_)
        return ResultState::loading;
    if (errorState_)
        return ResultState::error;
    if (!responseText_.isEmpty())
        return ResultState::answer;
    return ResultState::empty;
}

QString LocalVisionAIViewModel::primaryButtonTitle() const {
    // The title says where the screenshot goes: it never reads "local" for an upload. While a run
    // is in flight the button is disabled and names that run, as the rest of the window does.
    const bool cloud = isLoading_ ? activeModeIsCloud_ : primaryActionRunsCloud();
    return cloud ? QStringLiteral("Extract JSON") : QStringLiteral("Ask Local");
}

QString LocalVisionAIViewModel::cloudHost() const {
    return cloudEndpoint_.host();
}

QString LocalVisionAIViewModel::cloudBadgeText() const {
    return cloudHost() + QStringLiteral("  \u2022  ") + kCloudModelName;
}

QString LocalVisionAIViewModel::localBadgeText() const {
    return displayName(preferences_.localAIProvider()) + QStringLiteral("  \u2022  ") +
           preferences_.localAIModel();
}

QString LocalVisionAIViewModel::localEndpointText() const {
    return preferences_.localAIEndpoint();
}

QString LocalVisionAIViewModel::loadingTitle() const {
    if (activeModeIsCloud_)
        return QStringLiteral("Extracting structured JSON via ") + cloudHost() + QStringLiteral("\u2026");
    return QStringLiteral("Analyzing screenshot locally via ") + displayName(preferences_.localAIProvider()) +
           QStringLiteral("\u2026");
}

QString LocalVisionAIViewModel::loadingSubtitle() const {
    if (activeModeIsCloud_)
        return QStringLiteral("Compressing screenshot & analyzing with ") + kCloudModelName;
    return QStringLiteral("Zero cloud cost \u2022 Private on your computer");
}

QString LocalVisionAIViewModel::emptyStateFootnote() const {
    return QStringLiteral("Powered by ") + cloudHost() +
           QStringLiteral(" \u2022 No local Ollama install needed.");
}

LocalVisionAIViewModel::FooterKind LocalVisionAIViewModel::footerKind() const {
    if (responseIsJSON_ && cloudQuotaRemaining_ && cloudQuotaLimit_)
        return FooterKind::quota;
    return activeModeIsCloud_ ? FooterKind::cloudEndpoint : FooterKind::localProvider;
}

QString LocalVisionAIViewModel::footerText() const {
    switch (footerKind()) {
    case FooterKind::quota:
        return QStringLiteral("Cloud quota: %1 of %2 extractions left today")
            .arg(*cloudQuotaRemaining_)
            .arg(*cloudQuotaLimit_);
    case FooterKind::cloudEndpoint:
        return QStringLiteral("Endpoint: ") + cloudHost() + cloudEndpoint_.path();
    case FooterKind::localProvider:
        return QStringLiteral("Local Endpoint: ") + displayName(preferences_.localAIProvider());
    }
    return {};
}

QString LocalVisionAIViewModel::copyButtonTitle() const {
    if (copiedFlash_)
        return responseIsJSON_ ? QStringLiteral("Copied JSON") : QStringLiteral("Copied Markdown");
    return responseIsJSON_ ? QStringLiteral("Copy JSON") : QStringLiteral("Copy Markdown");
}

QString LocalVisionAIViewModel::copyButtonSymbol() const {
    return copiedFlash_ ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc");
}

QStringList LocalVisionAIViewModel::localServerTips() const {
    // The provider the failed run used is named with the host and port it tried; the other one
    // with its usual port.
    const std::optional<LocalAIProvider> used =
        lastLocalRun_ ? std::optional(lastLocalRun_->provider) : std::nullopt;
    auto place = [&](LocalAIProvider provider) {
        if (used == provider) {
            QUrl url;
            try {
                url = LocalVisionAIService::resolvedEndpointURL(provider, lastLocalRun_->endpoint);
            } catch (const LocalAIError&) {
            }
            if (url.isValid() && !url.host().isEmpty()) {
                const int defaultPort = url.scheme() == u"https" ? 443 : 80;
                return QStringLiteral("(") + url.host(QUrl::FullyDecoded) +
                       QStringLiteral(":%1)").arg(url.port(defaultPort));
            }
        }
        return QStringLiteral("(port %1)").arg(QUrl(defaultEndpoint(provider)).port());
    };
    // The command pulls the model the failed run asked Ollama for; after a run with the other
    // provider, whose model names mean nothing to Ollama, Ollama's usual one.
    const QString ollamaModel =
        used == LocalAIProvider::ollama
            ? LocalVisionAIService::modelSent(LocalAIProvider::ollama, lastLocalRun_->model)
            : defaultModel(LocalAIProvider::ollama);
    return {QStringLiteral("\u2022 Ollama ") + place(LocalAIProvider::ollama) +
                QStringLiteral(":  ollama run ") + ollamaModel,
            QStringLiteral("\u2022 LM Studio ") + place(LocalAIProvider::lmStudio) +
                QStringLiteral(": Load a Vision model \u2192 Enable Local Server")};
}

bool LocalVisionAIViewModel::canCopy() const {
    return !responseText_.isEmpty() && !isLoading_;
}

void LocalVisionAIViewModel::setCustomPrompt(const QString& text) {
    if (text == customPrompt_)
        return;
    customPrompt_ = text;
    emit changed();
}

void LocalVisionAIViewModel::triggerPrimaryAction() {
    // Return in the prompt field stays live while a run is in flight; runs must not overlap.
    if (isLoading_)
        return;
    if (const QString prompt = customPrompt_.trimmed(); !prompt.isEmpty()) {
        selectedPreset_.reset();
        runLocalAnalysis(prompt);
        return;
    }
    if (!selectedPreset_ || *selectedPreset_ == LocalAIPreset::extractStructuredJSON) {
        selectedPreset_ = LocalAIPreset::extractStructuredJSON;
        runCloudExtractJSON();
        return;
    }
    runLocalAnalysis(prompt(*selectedPreset_));
}

void LocalVisionAIViewModel::choosePreset(LocalAIPreset preset) {
    if (isLoading_)
        return;
    selectedPreset_ = preset;
    customPrompt_.clear();
    if (preset == LocalAIPreset::extractStructuredJSON)
        runCloudExtractJSON();
    else
        runLocalAnalysis(prompt(preset));
}

void LocalVisionAIViewModel::retryCloudExtractJSON() {
    if (!isLoading_)
        runCloudExtractJSON();
}

void LocalVisionAIViewModel::useCloudExtractJSON() {
    if (isLoading_)
        return;
    selectedPreset_ = LocalAIPreset::extractStructuredJSON;
    customPrompt_.clear();
    runCloudExtractJSON();
}

void LocalVisionAIViewModel::retryLocal() {
    if (isLoading_)
        return;
    if (const QString typed = customPrompt_.trimmed(); !typed.isEmpty())
        runLocalAnalysis(typed);
    else
        runLocalAnalysis(prompt(selectedPreset_.value_or(LocalAIPreset::describeAltText)));
}

void LocalVisionAIViewModel::openPreferences() {
    if (callbacks_.onOpenPreferences)
        callbacks_.onOpenPreferences();
}

void LocalVisionAIViewModel::copyResponse() {
    if (!canCopy())
        return;
    const auto& copy = responseIsJSON_ ? callbacks_.onCopyJSON : callbacks_.onCopyMarkdown;
    if (copy)
        copy(responseText_);
    flashCopied(copiedFlashDuration);
}

void LocalVisionAIViewModel::beginRun(bool cloud) {
    isLoading_ = true;
    activeModeIsCloud_ = cloud;
    errorState_.reset();
    responseText_.clear();
    responseIsJSON_ = false;
    copiedFlash_ = false;
    emit changed();
}

void LocalVisionAIViewModel::finishWithError(VisionAIErrorState error) {
    isLoading_ = false;
    errorState_ = std::move(error);
    emit changed();
}

void LocalVisionAIViewModel::flashCopied(Millis duration) {
    copiedFlash_ = true;
    emit changed();
    // Never cancelled: an earlier reset may end a later flash early, as each click's own timer.
    scheduler_.after(duration, [weak = weak_from_this()] {
        if (const auto self = weak.lock(); self && self->copiedFlash_) {
            self->copiedFlash_ = false;
            emit self->changed();
        }
    });
}

void LocalVisionAIViewModel::runCloudExtractJSON() {
    if (isLoading_)
        return;
    beginRun(true);
    performCloudRun(shared_from_this());
}

void LocalVisionAIViewModel::runLocalAnalysis(const QString& prompt) {
    if (isLoading_)
        return;
    beginRun(false);
    // The run keeps the settings it started with, whatever the preferences window does meanwhile.
    lastLocalRun_ = {preferences_.localAIProvider(), preferences_.localAIEndpoint(),
                     preferences_.localAIModel()};
    performLocalRun(shared_from_this(), *lastLocalRun_, prompt);
}

QCoro::Task<> LocalVisionAIViewModel::performCloudRun(std::shared_ptr<LocalVisionAIViewModel> self) {
    CloudExtractResult result;
    try {
        result = co_await CloudExtractJSONService::extractJSON(self->image_, self->cloudEndpoint_,
                                                               self->scheduler_);
    } catch (const CloudExtractError& error) {
        self->finishWithError(error);
        co_return;
    } catch (...) {
        self->finishWithError(CloudExtractError::offline());
        co_return;
    }
    self->isLoading_ = false;
    self->responseText_ = result.json;
    self->responseIsJSON_ = true;
    self->cloudQuotaRemaining_ = result.remaining;
    self->cloudQuotaLimit_ = result.limit;
    emit self->changed();
    if (self->callbacks_.onCopyJSON)
        self->callbacks_.onCopyJSON(result.json);
    self->flashCopied(cloudCopiedFlashDuration);
}

QCoro::Task<> LocalVisionAIViewModel::performLocalRun(std::shared_ptr<LocalVisionAIViewModel> self,
                                                      LocalSettings settings, QString prompt) {
    QString reply;
    try {
        reply = co_await LocalVisionAIService::analyze(self->image_, settings.provider, settings.endpoint,
                                                       settings.model, prompt, self->scheduler_);
    } catch (const LocalAIError& error) {
        self->finishWithError(error);
        co_return;
    } catch (const UserFacingError& error) {
        // Only the image encoder fails any other way, before anything was sent.
        self->finishWithError(LocalAIError::screenshotNotEncoded(error.message()));
        co_return;
    } catch (...) {
        self->finishWithError(
            LocalAIError::screenshotNotEncoded(QStringLiteral("the image could not be encoded")));
        co_return;
    }
    self->isLoading_ = false;
    self->responseText_ = reply;
    self->responseIsJSON_ = false;
    emit self->changed();
}

} // namespace vantorell
