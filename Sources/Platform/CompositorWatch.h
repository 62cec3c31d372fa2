#pragma once

#include <QObject>

namespace vantorell::platform {

// Whether a compositing manager blends the application's windows over what is behind them, followed
// as managers start and stop. Without one a translucent window shows black where it is not
// painted, so the interface draws opaque instead.
class CompositorWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isCompositing() const = 0;

signals:
    // Emitted on the GUI thread when a manager starts or stops.
    void compositingChanged(bool compositing);
};

// A watch that says what it is told: the answer where no window system can be asked (offscreen, or
// a session the platform layer does not serve), and the tests' stand-in.
class FixedCompositorWatch : public CompositorWatch {
    Q_OBJECT
public:
    explicit FixedCompositorWatch(bool compositing, QObject* parent = nullptr)
        : CompositorWatch(parent), compositing_(compositing) {}

    bool isCompositing() const override { return compositing_; }
    void setCompositing(bool compositing);

private:
    bool compositing_;
};

} // namespace vantorell::platform
