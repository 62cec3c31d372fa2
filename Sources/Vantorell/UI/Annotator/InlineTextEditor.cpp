#include "Vantorell/UI/Annotator/InlineTextEditor.h"

#include "Vantorell/UI/Annotator/AnnotatorView.h"
#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/SoftShadow.h"
#include "Vantorell/UI/Common/SymbolIcon.h"
#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "VantorellCore/Engine/AnnotationEditorEngine.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vantorell {

namespace {

// A borderless button showing one symbol in a colour of its own.
class SymbolButton : public QAbstractButton {
public:
    SymbolButton(double side, QWidget* parent) : QAbstractButton(parent), side_(side) {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    void setSymbol(const QString& symbol, const QColor& colour) {
        if (symbol_ == symbol && colour_ == colour)
            return;
        symbol_ = symbol;
        colour_ = colour;
        update();
    }
    const QString& symbol() const { return symbol_; }
    QSize sizeHint() const override {
        const int side = int(std::ceil(side_)) + 8;
        return QSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor colour = colour_;
        if (isDown())
            colour = colour.darker(130);
        SymbolIcon::paint(painter, symbol_,
                          QRectF(width() / 2.0 - side_ / 2, height() / 2.0 - side_ / 2, side_, side_),
                          colour);
    }

private:
    double side_;
    QString symbol_;
    QColor colour_;
};

} // namespace

QPointF textEditorCenter(const QPointF& anchor, const QSizeF& container, const QSizeF& card) {
    const double halfWidth = std::max(140.0, card.width() / 2);
    const double halfHeight = std::max(52.0, card.height() / 2);
    return QPointF(
        std::min(std::max(anchor.x() + 110, halfWidth), std::max(container.width() - halfWidth, halfWidth)),
        std::min(std::max(anchor.y() + 24, halfHeight),
                 std::max(container.height() - halfHeight, halfHeight)));
}

InlineTextEditor::InlineTextEditor(AnnotatorView& view, QWidget* parent)
    : QWidget(parent), view_(view), field_(new QLineEdit(this)), pillToggle_(new SymbolButton(12, this)),
      add_(new DaylightButton(DaylightButton::Kind::Primary, QStringLiteral("Add"), this)),
      cancel_(new SymbolButton(11, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // A click on the card's buttons would otherwise hand the focus to the window behind them,
    // and the next keys would miss the field.
    setFocusPolicy(Qt::ClickFocus);
    setFocusProxy(field_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10 + shadowMargin, 7 + shadowMargin, 10 + shadowMargin, 7 + shadowMargin);
    layout->setSpacing(6);

    field_->setPlaceholderText(QStringLiteral("Type label..."));
    field_->setAccessibleName(QStringLiteral("Type label..."));
    field_->setFrame(false);
    field_->setFont(themeFont(13.5, FontWeight::Semibold));
    field_->setFixedWidth(170);
    QPalette palette = field_->palette();
    palette.setColor(QPalette::Text, VantTheme::inkPrimary());
    palette.setColor(QPalette::Base, Qt::transparent);
    field_->setPalette(palette);
    layout->addWidget(field_);

    pillToggle_->setToolTip(QStringLiteral("Toggle Pill Background"));
    pillToggle_->setAccessibleName(QStringLiteral("Toggle Pill Background"));
    layout->addWidget(pillToggle_);
    layout->addWidget(add_);
    static_cast<SymbolButton*>(cancel_)->setSymbol(QStringLiteral("xmark"), VantTheme::inkSecondary());
    cancel_->setAccessibleName(QStringLiteral("Cancel"));
    layout->addWidget(cancel_);

    AnnotationEditorEngine& engine = view.engine();
    connect(field_, &QLineEdit::textEdited, &view, &AnnotatorView::setDraftText);
    connect(field_, &QLineEdit::returnPressed, &view, &AnnotatorView::commitPendingText);
    connect(add_, &QAbstractButton::clicked, &view, &AnnotatorView::commitPendingText);
    connect(cancel_, &QAbstractButton::clicked, &view, &AnnotatorView::cancelTextEditing);
    connect(pillToggle_, &QAbstractButton::clicked, &engine,
            [&engine] { engine.setTextHasPillBackground(!engine.textHasPillBackground()); });
    const auto showPill = [this, &engine] {
        const bool pill = engine.textHasPillBackground();
        static_cast<SymbolButton*>(pillToggle_)
            ->setSymbol(pill ? QStringLiteral("capsule.fill") : QStringLiteral("capsule"),
                        pill ? VantTheme::warmGoldDeep() : VantTheme::inkSecondary());
    };
    showPill();
    connect(&engine, &AnnotationEditorEngine::textHasPillBackgroundChanged, this, showPill);
    hide();
}

QSizeF InlineTextEditor::cardSize() const {
    return QSizeF(sizeHint()) - QSizeF(2 * shadowMargin, 2 * shadowMargin);
}

QRectF InlineTextEditor::cardRect() const {
    return QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
}

void InlineTextEditor::present(const QPointF& centre) {
    const AnnotatorViewState& state = view_.state();
    if (field_->text() != state.draftText)
        field_->setText(state.draftText);
    const QSize size = sizeHint();
    setGeometry(QRect(QPoint(int(std::lround(centre.x() - size.width() / 2.0)),
                             int(std::lround(centre.y() - size.height() / 2.0))),
                      size));
    const bool moved = shownOrigin_ != state.pendingTextOrigin;
    shownOrigin_ = state.pendingTextOrigin;
    if (!isVisible()) {
        show();
        raise();
    }
    if (moved)
        field_->setFocus();
}

void InlineTextEditor::dismiss() {
    shownOrigin_.reset();
    if (!isVisible())
        return;
    const bool hadFocus = field_->hasFocus();
    hide();
    if (hadFocus)
        view_.setFocus();
}

void InlineTextEditor::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCard(painter, cardRect(), CardStyle::overlayLabel(10, 1.5, 12, 4));
}

} // namespace vantorell
