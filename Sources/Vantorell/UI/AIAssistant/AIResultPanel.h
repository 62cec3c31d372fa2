#pragma once

#include "Vantorell/UI/AIAssistant/LocalVisionAIViewModel.h"

#include <QList>
#include <QWidget>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;

namespace vantorell {

class ActivitySpinner;
class DaylightButton;
class SymbolView;

// The AI window's result area on its rounded panel: the loading wheel, an error card, the answer
// or the empty state, whichever the state calls for. Server texts are shown as plain text.
class AIResultPanel : public QWidget {
    Q_OBJECT
public:
    explicit AIResultPanel(std::shared_ptr<LocalVisionAIViewModel> model, QWidget* parent = nullptr);

    // Shows what the model's state calls for.
    void render();

    LocalVisionAIViewModel::ResultState shownState() const;

    QLabel* loadingTitle() const { return loadingTitle_; }
    QLabel* loadingSubtitle() const { return loadingSubtitle_; }
    ActivitySpinner* spinner() const { return spinner_; }

    // The card of the current error: the cloud card or the local one.
    bool showsCloudErrorCard() const;
    SymbolView* errorSymbol() const;
    QLabel* errorTitle() const;
    QLabel* errorMessage() const;
    DaylightButton* retryCloudButton() const { return retryCloud_; }
    DaylightButton* useCloudButton() const { return useCloud_; }
    DaylightButton* retryLocalButton() const { return retryLocal_; }
    DaylightButton* preferencesButton() const { return preferences_; }
    QLabel* helpTip() const { return helpTip_; }
    // The help box's lines on starting Ollama and LM Studio.
    const QList<QLabel*>& helpLines() const { return helpLines_; }

    QPlainTextEdit* answerView() const { return answer_; }
    // Shown above a very long answer, of which only the beginning is laid out.
    QLabel* answerCutNote() const { return answerCutNote_; }

    // The most of an answer that is shown; Copy still takes the whole of it. Laying out a
    // paragraph of millions of characters would hold the window for seconds.
    static constexpr qsizetype maxShownAnswerCharacters = 200'000;
    QLabel* emptyFootnote() const { return emptyFootnote_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeLoadingPage();
    QWidget* makeErrorPage();
    QWidget* makeCloudErrorCard();
    QWidget* makeLocalErrorCard();
    QWidget* makeAnswerPage();
    QWidget* makeEmptyPage();

    std::shared_ptr<LocalVisionAIViewModel> model_;
    QStackedWidget* pages_;

    QLabel* loadingTitle_ = nullptr;
    QLabel* loadingSubtitle_ = nullptr;
    ActivitySpinner* spinner_ = nullptr;

    QScrollArea* errorScroll_ = nullptr;
    QWidget* cloudCard_ = nullptr;
    SymbolView* cloudSymbol_ = nullptr;
    QLabel* cloudTitle_ = nullptr;
    QLabel* cloudMessage_ = nullptr;
    DaylightButton* retryCloud_ = nullptr;
    QWidget* localCard_ = nullptr;
    SymbolView* localSymbol_ = nullptr;
    QLabel* localTitle_ = nullptr;
    QLabel* localMessage_ = nullptr;
    QLabel* helpTip_ = nullptr;
    QList<QLabel*> helpLines_;
    DaylightButton* useCloud_ = nullptr;
    DaylightButton* retryLocal_ = nullptr;
    DaylightButton* preferences_ = nullptr;

    QPlainTextEdit* answer_ = nullptr;
    QLabel* answerCutNote_ = nullptr;
    // The answer the view was last given, so that an unchanged one is not laid out again.
    QString shownAnswer_;
    QLabel* emptyFootnote_ = nullptr;
};

} // namespace vantorell
