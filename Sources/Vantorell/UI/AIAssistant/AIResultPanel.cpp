#include "Vantorell/UI/AIAssistant/AIResultPanel.h"

#include "Vantorell/UI/Common/ActivitySpinner.h"
#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/SymbolIcon.h"
#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/ThemedLabel.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "VantorellCore/Support/CombiningMarks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vantorell {

namespace {

using ResultState = LocalVisionAIViewModel::ResultState;

// Page order in the stack, one page per result state.
constexpr int pageIndex(ResultState state) {
    return static_cast<int>(state);
}

class HelpBox : public QWidget {
public:
    explicit HelpBox(QWidget* parent = nullptr) : QWidget(parent) {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = VantTheme::warmGoldSoft();
        fill.setAlphaF(0.65f);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(path, fill);
    }
};

// The view lays out only the paragraphs it shows, but each of those whole: a paragraph of
// hundreds of thousands of characters would be laid out at once. Such a paragraph is broken after
// a space every so many characters, so that what is on screen is laid out alone.
constexpr qsizetype kLongestLaidOutPiece = 10'000;

QString inLaidOutPieces(QStringView text) {
    QString pieces;
    pieces.reserve(text.size() + text.size() / kLongestLaidOutPiece + 1);
    qsizetype start = 0;
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n')) {
            run = 0;
        } else if (++run >= kLongestLaidOutPiece &&
                   (c == QLatin1Char(' ') || run >= 2 * kLongestLaidOutPiece) && !c.isHighSurrogate()) {
            pieces.append(text.mid(start, i + 1 - start));
            pieces.append(QLatin1Char('\n'));
            start = i + 1;
            run = 0;
        }
    }
    pieces.append(text.mid(start));
    return pieces;
}

} // namespace

AIResultPanel::AIResultPanel(std::shared_ptr<LocalVisionAIViewModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), pages_(new QStackedWidget(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(this);
    // Inside the panel's 1 px outline.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(pages_);
    pages_->setAttribute(Qt::WA_TranslucentBackground);
    // Same order as ResultState.
    pages_->addWidget(makeLoadingPage());
    pages_->addWidget(makeErrorPage());
    pages_->addWidget(makeAnswerPage());
    pages_->addWidget(makeEmptyPage());
    render();
}

LocalVisionAIViewModel::ResultState AIResultPanel::shownState() const {
    return static_cast<ResultState>(pages_->currentIndex());
}

bool AIResultPanel::showsCloudErrorCard() const {
    return !cloudCard_->isHidden();
}

SymbolView* AIResultPanel::errorSymbol() const {
    return showsCloudErrorCard() ? cloudSymbol_ : localSymbol_;
}

QLabel* AIResultPanel::errorTitle() const {
    return showsCloudErrorCard() ? cloudTitle_ : localTitle_;
}

QLabel* AIResultPanel::errorMessage() const {
    return showsCloudErrorCard() ? cloudMessage_ : localMessage_;
}

void AIResultPanel::render() {
    const LocalVisionAIViewModel& model = *model_;
    const ResultState state = model.resultState();
    switch (state) {
    case ResultState::loading:
        loadingTitle_->setText(model.loadingTitle());
        loadingSubtitle_->setText(model.loadingSubtitle());
        break;
    case ResultState::error:
        if (const auto* cloud = std::get_if<CloudExtractError>(&*model.errorState())) {
            auto* symbol = new SymbolView(cloud->symbolName(), VantTheme::warmGoldDeep(), 20);
            delete cloudCard_->layout()->itemAt(0)->layout()->replaceWidget(cloudSymbol_, symbol);
            delete cloudSymbol_;
            cloudSymbol_ = symbol;
            cloudTitle_->setText(cloud->title());
            cloudMessage_->setText(withCombiningMarksCapped(cloud->message()));
        } else {
            const auto& local = std::get<LocalAIError>(*model.errorState());
            localTitle_->setText(local.title());
            localMessage_->setText(withCombiningMarksCapped(local.message()));
            const QStringList tips = model.localServerTips();
            for (qsizetype i = 0; i < helpLines_.size() && i < tips.size(); ++i)
                helpLines_[i]->setText(tips[i]);
        }
        {
            // Hide first, as the header does: the two cards are never laid out together.
            const bool cloudError = std::holds_alternative<CloudExtractError>(*model.errorState());
            (cloudError ? localCard_ : cloudCard_)->setVisible(false);
            (cloudError ? cloudCard_ : localCard_)->setVisible(true);
        }
        break;
    case ResultState::answer:
        answer_->setFont(model.responseIsJSON() ? themeFont(12, FontWeight::Regular, FontDesign::Monospaced)
                                                : themeFont(12.5));
        if (!shownAnswer_.isSharedWith(model.responseText()) && shownAnswer_ != model.responseText()) {
            shownAnswer_ = model.responseText();
            qsizetype shown = std::min(shownAnswer_.size(), maxShownAnswerCharacters);
            // A character outside the basic plane is never split in half.
            if (shown < shownAnswer_.size() && shown > 0 && shownAnswer_.at(shown - 1).isHighSurrogate())
                --shown;
            answer_->setPlainText(inLaidOutPieces(withCombiningMarksCapped(shownAnswer_.left(shown))));
            answerCutNote_->setVisible(shown < shownAnswer_.size());
        }
        break;
    case ResultState::empty:
        break;
    }
    emptyFootnote_->setText(model.emptyStateFootnote());
    pages_->setCurrentIndex(pageIndex(state));
}

void AIResultPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(path, VantTheme::alabasterElevated());
    painter.setPen(QPen(VantTheme::hairlineBorder(), 1));
    painter.drawPath(path);
}

QWidget* AIResultPanel::makeLoadingPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(10);
    layout->addStretch();
    spinner_ = new ActivitySpinner(28);
    layout->addWidget(spinner_, 0, Qt::AlignHCenter);
    loadingTitle_ = themedLabel({}, themeFont(12.5, FontWeight::Semibold), VantTheme::inkPrimary());
    loadingTitle_->setAlignment(Qt::AlignHCenter);
    layout->addWidget(loadingTitle_, 0, Qt::AlignHCenter);
    loadingSubtitle_ = themedLabel({}, themeFont(11), VantTheme::inkSecondary());
    loadingSubtitle_->setAlignment(Qt::AlignHCenter);
    layout->addWidget(loadingSubtitle_, 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

QWidget* AIResultPanel::makeErrorPage() {
    errorScroll_ = new QScrollArea;
    errorScroll_->setWidgetResizable(true);
    errorScroll_->setFrameShape(QFrame::NoFrame);
    errorScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    errorScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    errorScroll_->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(makeCloudErrorCard());
    layout->addWidget(makeLocalErrorCard());
    layout->addStretch();
    errorScroll_->setWidget(content);
    return errorScroll_;
}

QWidget* AIResultPanel::makeCloudErrorCard() {
    cloudCard_ = new QWidget;
    auto* layout = new QVBoxLayout(cloudCard_);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    cloudSymbol_ = new SymbolView(QString(), VantTheme::warmGoldDeep(), 20);
    heading->addWidget(cloudSymbol_);
    cloudTitle_ = themedLabel({}, themeFont(13.5, FontWeight::Bold), VantTheme::inkPrimary());
    heading->addWidget(cloudTitle_, 1);
    layout->addLayout(heading);

    cloudMessage_ = wrappingLabel({}, themeFont(12.5), VantTheme::inkSecondary());
    layout->addWidget(cloudMessage_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->setContentsMargins(0, 4, 0, 0);
    retryCloud_ = new DaylightButton(DaylightButton::Kind::Primary, QStringLiteral("Retry Extract JSON"));
    connect(retryCloud_, &QAbstractButton::clicked, this, [this] { model_->retryCloudExtractJSON(); });
    buttons->addWidget(retryCloud_);
    buttons->addStretch();
    layout->addLayout(buttons);
    return cloudCard_;
}

QWidget* AIResultPanel::makeLocalErrorCard() {
    localCard_ = new QWidget;
    auto* layout = new QVBoxLayout(localCard_);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    localSymbol_ = new SymbolView(QStringLiteral("bolt.horizontal.circle"), VantTheme::warmGoldDeep(), 20);
    heading->addWidget(localSymbol_);
    localTitle_ = wrappingLabel({}, themeFont(13.5, FontWeight::Bold), VantTheme::inkPrimary());
    heading->addWidget(localTitle_, 1);
    layout->addLayout(heading);

    localMessage_ = wrappingLabel({}, themeFont(12), VantTheme::inkSecondary());
    layout->addWidget(localMessage_);

    auto* help = new HelpBox;
    auto* helpLines = new QVBoxLayout(help);
    helpLines->setContentsMargins(10, 10, 10, 10);
    helpLines->setSpacing(6);
    helpTip_ = wrappingLabel(
        QStringLiteral("Tip: \"Extract JSON\" works in the cloud with zero local setup. For local "
                       "prompts:"),
        themeFont(11.5, FontWeight::Bold), VantTheme::inkPrimary());
    helpLines->addWidget(helpTip_);
    const QFont mono = themeFont(11.5, FontWeight::Regular, FontDesign::Monospaced);
    for (int line = 0; line < 2; ++line) {
        helpLines_ << wrappingLabel({}, mono, VantTheme::inkPrimary());
        helpLines->addWidget(helpLines_.last());
    }
    layout->addWidget(help);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    useCloud_ = new DaylightButton(DaylightButton::Kind::Primary, QStringLiteral("Use Cloud Extract JSON"));
    connect(useCloud_, &QAbstractButton::clicked, this, [this] { model_->useCloudExtractJSON(); });
    retryLocal_ = new DaylightButton(DaylightButton::Kind::Secondary, QStringLiteral("Retry Local"));
    connect(retryLocal_, &QAbstractButton::clicked, this, [this] { model_->retryLocal(); });
    preferences_ = new DaylightButton(DaylightButton::Kind::Secondary, QStringLiteral("Preferences"));
    connect(preferences_, &QAbstractButton::clicked, this, [this] { model_->openPreferences(); });
    buttons->addWidget(useCloud_);
    buttons->addWidget(retryLocal_);
    buttons->addWidget(preferences_);
    buttons->addStretch();
    layout->addLayout(buttons);
    return localCard_;
}

QWidget* AIResultPanel::makeAnswerPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    answerCutNote_ =
        wrappingLabel(QStringLiteral("This answer is very long: only its first 200,000 characters are "
                                     "shown. Copy copies the whole answer."),
                      themeFont(11.5), VantTheme::inkSecondary());
    answerCutNote_->setContentsMargins(14, 10, 14, 0);
    answerCutNote_->hide();
    layout->addWidget(answerCutNote_);
    answer_ = new QPlainTextEdit;
    answer_->setReadOnly(true);
    answer_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    answer_->setFrameShape(QFrame::NoFrame);
    answer_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    answer_->document()->setDocumentMargin(14);
    answer_->viewport()->setAutoFillBackground(false);
    QPalette palette = answer_->palette();
    palette.setColor(QPalette::Text, VantTheme::inkPrimary());
    palette.setColor(QPalette::Base, Qt::transparent);
    answer_->setPalette(palette);
    layout->addWidget(answer_, 1);
    return page;
}

QWidget* AIResultPanel::makeEmptyPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    layout->addStretch();
    layout->addWidget(new SymbolView(QStringLiteral("curlybraces.square"), VantTheme::warmGold(), 26), 0,
                      Qt::AlignHCenter);
    auto* title = wrappingLabel(
        QStringLiteral("Click \"Extract JSON\" to turn this screenshot into clean structured JSON."),
        themeFont(12.5, FontWeight::Semibold), VantTheme::inkPrimary());
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    emptyFootnote_ = wrappingLabel({}, themeFont(11.5), VantTheme::inkSecondary());
    emptyFootnote_->setAlignment(Qt::AlignHCenter);
    layout->addWidget(emptyFootnote_);
    layout->addStretch();
    return page;
}

} // namespace vantorell
