#pragma once

#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <functional>

namespace vantorell {

// A borderless window that covers one whole screen above everything else, docks and panels
// included, and takes the keyboard. Esc and Space never go further than the panel: they run
// their handler when one is set and are swallowed otherwise.
class KeyHandlingOverlayPanel : public QWidget {
    Q_OBJECT
public:
    // A see-through panel shows the live screen where its content leaves it clear; content that
    // covers every pixel (a frozen snapshot) does without, which is cheaper to show.
    explicit KeyHandlingOverlayPanel(QScreen* screen, bool seeThrough = true);

    std::function<void()> onEscape;
    std::function<void()> onSpace;

    // Null once the screen has gone away.
    QScreen* overlaidScreen() const { return screen_; }
    // Fills the panel with `content` (the panel takes ownership); a retired panel takes new content.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    // Shows the panel over its screen, in front, active and with the keyboard.
    void present(bool grabKeys);
    void dismiss();
    // Takes the panel down like dismiss() but keeps it, and the memory its pixels are painted
    // in, for another overlay over the same screen; its content goes.
    void retire();
    bool isSeeThrough() const { return seeThrough_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    static constexpr int kGrabRetryInterval = 10; // ms

    void holdKeyboard();

    QPointer<QScreen> screen_;
    QWidget* content_ = nullptr;
    bool seeThrough_ = true;
    // The keyboard is wanted, and held.
    bool grabbing_ = false;
    bool grabbed_ = false;
};

} // namespace vantorell
