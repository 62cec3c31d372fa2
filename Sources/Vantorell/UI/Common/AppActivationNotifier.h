#pragma once

#include <QObject>

namespace vantorell {

// Tells windows that the application became the active one again, for example when the user comes
// back from the desktop's settings, so that they can read the system's state afresh.
class AppActivationNotifier : public QObject {
    Q_OBJECT
public:
    // The application's notifier, fed by the GUI application's state changes; made on first use.
    static AppActivationNotifier& shared();

    using QObject::QObject;

    // Follows `application`'s state: every change to active announces activated.
    void follow(QObject* application);

signals:
    void activated();
};

} // namespace vantorell
