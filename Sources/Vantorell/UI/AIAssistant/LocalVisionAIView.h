#pragma once

#include "Vantorell/UI/AIAssistant/LocalVisionAIViewModel.h"

#include <QList>
#include <QWidget>

#include <memory>

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace vantorell {

class AIPresetButton;
class AIResultPanel;
class DaylightButton;
class ElidedLabel;

// The AI assistant window's content: header, presets, prompt row, result panel and footer, each
// drawn from the view model and redrawn whenever it or a local-model setting changes. Every
// control only forwards to one of the model's actions.
class LocalVisionAIView : public QWidget {
    Q_OBJECT
public:
    explicit LocalVisionAIView(std::shared_ptr<LocalVisionAIViewModel> model, QWidget* parent = nullptr);

    const std::shared_ptr<LocalVisionAIViewModel>& model() const { return model_; }

    // What the header shows: the cloud look or the local one.
    bool showsCloudHeader() const;
    QLabel* headerTitle() const;
    QLabel* headerBadge() const;
    // The local model's address, cut in the middle when long; shown with the local look only.
    ElidedLabel* localEndpointLabel() const { return localEndpoint_; }
    QAbstractButton* gearButton() const { return gear_; }
    const QList<AIPresetButton*>& presetButtons() const { return presetButtons_; }
    QLineEdit* promptField() const { return prompt_; }
    DaylightButton* primaryButton() const { return primary_; }
    AIResultPanel* resultPanel() const { return resultPanel_; }
    ElidedLabel* footerLabel() const { return footer_; }
    DaylightButton* copyButton() const { return copy_; }

    // At least 500 x 480, wider where the fixed texts need it.
    QSize minimumSizeHint() const override;

private:
    QWidget* makeHeader();
    QWidget* makeTitleBlock(bool cloud);
    QLayout* makePresetRow();
    QLayout* makePromptRow();
    QLayout* makeFooter();
    void render();

    std::shared_ptr<LocalVisionAIViewModel> model_;

    QWidget* cloudTitleBlock_ = nullptr;
    QWidget* localTitleBlock_ = nullptr;
    QLabel* cloudTitle_ = nullptr;
    QLabel* cloudBadge_ = nullptr;
    QLabel* localTitle_ = nullptr;
    QLabel* localBadge_ = nullptr;
    ElidedLabel* localEndpoint_ = nullptr;
    QAbstractButton* gear_ = nullptr;
    QList<AIPresetButton*> presetButtons_;
    QLineEdit* prompt_ = nullptr;
    DaylightButton* primary_ = nullptr;
    AIResultPanel* resultPanel_ = nullptr;
    ElidedLabel* footer_ = nullptr;
    DaylightButton* copy_ = nullptr;
};

} // namespace vantorell
