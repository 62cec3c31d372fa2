#include "Vantorell/UI/Common/BackgroundDrag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace vantorell {

BackgroundDrag::BackgroundDrag(QWidget* background) : QObject(background), background_(background) {
    background->installEventFilter(this);
}

void BackgroundDrag::enable(QWidget* background) {
    new BackgroundDrag(background);
}

bool BackgroundDrag::eventFilter(QObject* watched, QEvent* event) {
    if (watched != background_)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton)
            return false;
        QWidget* window = background_->window();
        QWindow* handle = window->windowHandle();
        if (handle && handle->startSystemMove())
            return true;
        offset_ = press->globalPosition().toPoint() - window->pos();
        return true;
    }
    case QEvent::MouseMove:
        if (!offset_)
            return false;
        background_->window()->move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - *offset_);
        return true;
    case QEvent::MouseButtonRelease:
        if (!offset_)
            return false;
        offset_.reset();
        return true;
    default:
        return false;
    }
}

} // namespace vantorell
