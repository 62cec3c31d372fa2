#include "Vantorell/UI/Annotator/AnnotatorPlaceholders.h"

#include "Vantorell/UI/Annotator/AnnotatorView.h"
#include "Vantorell/UI/Annotator/AutoRedactBanner.h"
#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "VantorellCore/Engine/AnnotationEditorEngine.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>

namespace vantorell {

namespace {

DaylightButton* button(DaylightButton::Kind kind, const QString& label, QWidget* parent) {
    auto* result = new DaylightButton(kind, label, parent);
    // The window's keys stay with the window, not with the last button clicked.
    result->setFocusPolicy(Qt::NoFocus);
    return result;
}

} // namespace

PlainToolbar::PlainToolbar(AnnotatorView& view, QWidget* parent)
    : QWidget(parent), tools_(new QComboBox(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(8);
    tools_->setFocusPolicy(Qt::NoFocus);
    for (const AnnotationTool tool : EnumCases<AnnotationTool>::all)
        tools_->addItem(displayName(tool), rawValue(tool));
    AnnotationEditorEngine& engine = view.engine();
    const auto showTool = [this, &engine] {
        tools_->setCurrentIndex(tools_->findData(rawValue(engine.selectedTool())));
    };
    showTool();
    connect(&engine, &AnnotationEditorEngine::selectedToolChanged, this, showTool);
    connect(tools_, &QComboBox::activated, this, [this, &engine](int index) {
        engine.setSelectedTool(EnumCases<AnnotationTool>::all[std::size_t(index)]);
    });
    layout->addWidget(tools_);
    DaylightButton* autoRedact = button(DaylightButton::Kind::Secondary, QStringLiteral("Auto-Redact"), this);
    connect(autoRedact, &DaylightButton::clicked, &view, &AnnotatorView::runSmartAutoRedact);
    connect(&view, &AnnotatorView::stateChanged, autoRedact,
            [autoRedact, &view] { autoRedact->setEnabled(!view.state().isAutoRedacting); });
    layout->addWidget(autoRedact);
    DaylightButton* beautify = button(DaylightButton::Kind::Secondary, QStringLiteral("Beautify"), this);
    connect(beautify, &DaylightButton::clicked, &view,
            [&view] { view.setShowBeautifierPanel(!view.state().showBeautifierPanel); });
    layout->addWidget(beautify);
    layout->addWidget(new AutoRedactBanner(view, this));
    layout->addStretch(1);
    struct Export {
        const char* label;
        std::function<void()> run;
    };
    const Export exports[] = {
        {"Copy Image", [&view] { view.copyComposite(); }},
        {"Save PNG", [&view] { view.saveComposite(ExportFormat::png); }},
        {"Save JPG", [&view] { view.saveComposite(ExportFormat::jpg); }},
        {"Extract JSON", [&view] { view.askAIWithComposite(); }},
    };
    for (const Export& item : exports) {
        DaylightButton* exportButton =
            button(DaylightButton::Kind::Secondary, QString::fromLatin1(item.label), this);
        connect(exportButton, &DaylightButton::clicked, this, item.run);
        layout->addWidget(exportButton);
    }
}

PlainCropBar::PlainCropBar(AnnotatorView& view, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    DaylightButton* apply = button(DaylightButton::Kind::Primary, QStringLiteral("Apply Crop"), this);
    DaylightButton* cancel = button(DaylightButton::Kind::Secondary, QStringLiteral("Cancel"), this);
    connect(apply, &DaylightButton::clicked, &view, &AnnotatorView::applyPendingCrop);
    connect(cancel, &DaylightButton::clicked, &view, &AnnotatorView::cancelPendingCrop);
    layout->addWidget(apply);
    layout->addWidget(cancel);
}

PlainLoupe::PlainLoupe(QWidget* parent) : QWidget(parent) {}

void PlainLoupe::setSample(const LoupeSample& sample) {
    if (sample_ == sample)
        return;
    sample_ = sample;
    update();
}

void PlainLoupe::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qsizetype rows = sample_.grid.size();
    if (rows == 0)
        return;
    const double cell = double(std::min(width(), height())) / double(rows);
    for (qsizetype row = 0; row < rows; ++row)
        for (qsizetype column = 0; column < sample_.grid[row].size(); ++column)
            painter.fillRect(QRectF(column * cell, row * cell, cell, cell),
                             sample_.grid[row][column].qColor().value_or(Qt::transparent));
    painter.setPen(QPen(VantTheme::warmGold(), 1.5));
    painter.drawRect(QRectF(sample_.radius * cell, sample_.radius * cell, cell, cell));
    painter.setPen(QPen(VantTheme::hairlineBorder(), 1));
    painter.drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
}

} // namespace vantorell
