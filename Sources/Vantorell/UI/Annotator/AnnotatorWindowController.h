#pragma once

#include "Vantorell/UI/Annotator/AnnotatorView.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>

#include <functional>

class QMenuBar;

namespace vantorell {

// Where an annotator window goes on a screen whose free area is `visibleFrame`: 92 % by 88 % of
// it, at most 1420 x 880 and at least 1160 x 680, centred; smaller where even that would not fit
// with its title bar above the quick-capture bar's band.
QRectF annotatorContentRect(const QRectF& visibleFrame);

// Opens annotator windows: one new, independent window per screenshot, with its own engine (undo
// depth 100), renderer and state. Keeps the open windows in opening order and lets each go when it
// is closed. Reads no settings and saves nothing: images and colours leave through the actions.
class AnnotatorWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr int undoDepth = 100;
    static constexpr QSize minimumWindowSize{1080, 580};

    // `makeMenuBar`, when given, makes the application menu bar for each window; `scheduler` times
    // the windows' banners.
    explicit AnnotatorWindowController(Scheduler& scheduler,
                                       std::function<QMenuBar*(QWidget*)> makeMenuBar = {},
                                       QObject* parent = nullptr);
    ~AnnotatorWindowController() override;

    // Opens, shows and activates a window on `image` (the full-resolution screenshot). A test may
    // pass its own renderer.
    AnnotatorView* openAnnotator(const QImage& image, AnnotatorActions actions,
                                 CompositeRenderer renderer = {});

    // The open windows, oldest first.
    const QList<AnnotatorView*>& windows() const { return windows_; }

private:
    void windowWillClose(AnnotatorView* window);

    Scheduler& scheduler_;
    std::function<QMenuBar*(QWidget*)> makeMenuBar_;
    QList<AnnotatorView*> windows_;
};

} // namespace vantorell
