#pragma once

#include "Vantorell/UI/AIAssistant/LocalVisionAIView.h"
#include "Vantorell/UI/AIAssistant/LocalVisionAIViewModel.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QUrl>

#include <functional>

class QWidget;

namespace vantorell {

// The AI window's content rectangle on `visible`, a screen's available geometry, with a menu bar
// of `menuBarHeight` above its 580 x 580 view: centred, smaller where the screen is too low.
QRect aiWindowContent(const QRect& visible, int menuBarHeight);

// Opens the AI assistant window. At most one is open: each show() closes the open one and builds
// a fresh window with fresh state for the new screenshot.
class LocalVisionAIWindowController : public QObject {
    Q_OBJECT
public:
    static inline const QString windowTitle = QStringLiteral("Vantorell AI \u2014 Extract JSON & Vision");

    // Windows send extractions to `cloudEndpoint` and read the local model's settings from
    // `preferences`.
    LocalVisionAIWindowController(QUrl cloudEndpoint, AppPreferences& preferences, Scheduler& scheduler,
                                  QObject* parent = nullptr);
    ~LocalVisionAIWindowController() override;

    // Called with each new window before it is shown (the application adds its menu bar).
    std::function<void(QWidget*)> prepareWindow;

    void show(const QImage& image, LocalVisionAICallbacks callbacks);

    // The open window and its content; null once it was closed.
    QWidget* window() const { return window_; }
    LocalVisionAIView* view() const { return view_; }

private:
    QUrl cloudEndpoint_;
    AppPreferences& preferences_;
    Scheduler& scheduler_;
    QPointer<QWidget> window_;
    QPointer<LocalVisionAIView> view_;
};

} // namespace vantorell
