#include "Vantorell/UI/Annotator/SidebarSlot.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPropertyAnimation>
#include <QScrollBar>

namespace vantorell {

SidebarSlot::SidebarSlot(int panelWidth, QWidget* companion, QWidget* parent)
    : QWidget(parent), panelWidth_(panelWidth), companion_(companion),
      animation_(new QPropertyAnimation(this, "maximumWidth", this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setMaximumWidth(0);
    animation_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation_, &QPropertyAnimation::finished, this, [this] {
        if (open_)
            return;
        hide();
        if (companion_)
            companion_->hide();
    });
    hide();
    if (companion_)
        companion_->hide();
}

void SidebarSlot::setContent(QWidget* content) {
    delete content_;
    content_ = content;
    content_->setParent(this);
    if (auto* scroll = qobject_cast<QAbstractScrollArea*>(content_))
        scroll->verticalScrollBar()->installEventFilter(this);
    place();
    content_->show();
}

void SidebarSlot::slide(bool open, std::chrono::milliseconds duration) {
    open_ = open;
    animation_->stop();
    if (open) {
        show();
        if (companion_)
            companion_->show();
    }
    animation_->setDuration(int(duration.count()));
    animation_->setStartValue(maximumWidth());
    animation_->setEndValue(open ? panelWidth() : 0);
    animation_->start();
}

int SidebarSlot::panelWidth() const {
    // A scroll bar that takes room of its own widens the panel, so its content keeps its width.
    if (auto* scroll = qobject_cast<QAbstractScrollArea*>(content_))
        if (scroll->verticalScrollBar()->isVisibleTo(scroll))
            return panelWidth_ + scroll->verticalScrollBar()->sizeHint().width();
    return panelWidth_;
}

bool SidebarSlot::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
        if (open_ && animation_->state() != QAbstractAnimation::Running)
            setMaximumWidth(panelWidth());
        updateGeometry();
        place();
    }
    return QWidget::eventFilter(watched, event);
}

QSize SidebarSlot::sizeHint() const {
    return QSize(panelWidth(), content_ ? content_->sizeHint().height() : 0);
}

void SidebarSlot::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void SidebarSlot::place() {
    // The panel keeps its width while the slot is narrower; the slot's edge clips its right part.
    if (content_)
        content_->setGeometry(0, 0, panelWidth(), height());
}

} // namespace vantorell
