#include "Vantorell/UI/Common/AppActivationNotifier.h"

#include <QGuiApplication>

namespace vantorell {

AppActivationNotifier& AppActivationNotifier::shared() {
    static AppActivationNotifier notifier;
    static const bool following = (notifier.follow(QCoreApplication::instance()), true);
    Q_UNUSED(following);
    return notifier;
}

void AppActivationNotifier::follow(QObject* application) {
    auto* gui = qobject_cast<QGuiApplication*>(application);
    if (!gui)
        return;
    connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            emit activated();
    });
}

} // namespace vantorell
