#include "Platform/X11/X11HotkeyGrabber.h"

#include "Platform/FrameStream.h"
#include "Platform/Input/InputMoment.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// The XKB header names a field `explicit`, which C++ reserves.
#define explicit xkbExplicit
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace vantorell::platform {

namespace {

constexpr xcb_keysym_t keysymF1 = 0xffbe;
constexpr xcb_keysym_t keysymNumLock = 0xff7f;

// The modifiers that tell one combination from another; the lock modifiers and the rarely bound
// ones are left out, so Ctrl+Shift+6 with Caps Lock on is still Ctrl+Shift+6.
constexpr std::uint16_t significantModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

std::optional<xcb_keysym_t> keysymFor(Qt::Key key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<xcb_keysym_t>('a' + (key - Qt::Key_A));
    // Printable ASCII keys have keysyms equal to their characters.
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return static_cast<xcb_keysym_t>(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return static_cast<xcb_keysym_t>(keysymF1 + (key - Qt::Key_F1));
    return std::nullopt;
}

// Alt and Super sit on Mod1 and Mod4 in every keymap Qt supports on X11.
std::optional<std::uint16_t> modifierMaskFor(Qt::KeyboardModifiers modifiers) {
    const Qt::KeyboardModifiers known =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (modifiers & ~known)
        return std::nullopt;
    std::uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

std::vector<std::uint8_t> keycodesFor(xcb_key_symbols_t* symbols, xcb_keysym_t keysym) {
    std::vector<std::uint8_t> keycodes;
    xcb_keycode_t* found = xcb_key_symbols_get_keycode(symbols, keysym);
    for (xcb_keycode_t* code = found; code && *code != XCB_NO_SYMBOL; ++code)
        keycodes.push_back(*code);
    std::free(found);
    return keycodes;
}

// The modifier bit Num Lock sets, looked up in the keymap; 0 when no key is Num Lock.
std::uint16_t findNumLockMask(xcb_connection_t* connection, xcb_key_symbols_t* symbols) {
    const std::vector<std::uint8_t> numLockKeys = keycodesFor(symbols, keysymNumLock);
    if (numLockKeys.empty())
        return 0;
    xcb_get_modifier_mapping_reply_t* reply =
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    if (!reply)
        return 0;
    std::uint16_t mask = 0;
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
        for (int index = 0; index < perModifier; ++index) {
            const xcb_keycode_t code = keycodes[modifier * perModifier + index];
            if (code != 0 && std::ranges::find(numLockKeys, code) != numLockKeys.end()) {
                mask = static_cast<std::uint16_t>(1u << modifier);
                break;
            }
        }
    }
    std::free(reply);
    return mask;
}

// Asks the server to send a held key's repeats as presses alone, without a release before each.
// True when the server agreed.
bool requestDetectableAutoRepeat(xcb_connection_t* connection) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_xkb_id);
    if (!extension || !extension->present)
        return false;
    xcb_xkb_use_extension_reply_t* use = xcb_xkb_use_extension_reply(
        connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr);
    const bool supported = use && use->supported;
    std::free(use);
    if (!supported)
        return false;
    const std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    xcb_xkb_per_client_flags_reply_t* reply = xcb_xkb_per_client_flags_reply(
        connection, xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0),
        nullptr);
    const bool granted = reply && (reply->value & flag);
    std::free(reply);
    return granted;
}

} // namespace

X11HotkeyGrabber::X11HotkeyGrabber(const QByteArray& displayName) {
    connection_ = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), nullptr);
    if (xcb_connection_has_error(connection_))
        return;
    symbols_ = xcb_key_symbols_alloc(connection_);
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_)); screens.rem;
         xcb_screen_next(&screens))
        roots_.push_back(screens.data->root);
    numLockMask_ = findNumLockMask(connection_, symbols_);
    repeats_ = RepeatFilter(requestDetectableAutoRepeat(connection_));

    notifier_ =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { handleEvents(true); });
}

X11HotkeyGrabber::~X11HotkeyGrabber() {
    notifier_.reset();
    if (symbols_)
        xcb_key_symbols_free(symbols_);
    // The server drops every grab of a connection that closes.
    xcb_disconnect(connection_);
}

bool X11HotkeyGrabber::isConnected() const {
    return xcb_connection_has_error(connection_) == 0;
}

bool X11HotkeyGrabber::grab(int id, QKeyCombination combination) {
    ungrab(id);
    if (!isConnected())
        return false;
    for (const auto& [otherId, other] : grabs_) {
        if (other.combination == combination)
            return false;
    }
    const std::optional<xcb_keysym_t> keysym = keysymFor(combination.key());
    const std::optional<std::uint16_t> modifiers = modifierMaskFor(combination.keyboardModifiers());
    if (!keysym || !modifiers)
        return false;
    Grab grab{combination, keycodesFor(symbols_, *keysym), *modifiers};
    if (grab.keycodes.empty())
        return false;

    const bool granted = requestGrabs(grab);
    if (granted)
        grabs_.emplace(id, std::move(grab));
    else
        releaseGrabs(grab); // the variants the server did grant
    handleEvents(false);
    return granted;
}

void X11HotkeyGrabber::ungrab(int id) {
    const auto found = grabs_.find(id);
    if (found == grabs_.end())
        return;
    const Grab grab = std::move(found->second);
    grabs_.erase(found);
    if (!isConnected())
        return;
    releaseGrabs(grab);
    handleEvents(false);
}

void X11HotkeyGrabber::processPendingEvents() {
    if (!isConnected())
        return;
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    handleEvents(false);
}

std::vector<std::uint16_t> X11HotkeyGrabber::lockVariants() const {
    std::vector<std::uint16_t> variants = {0, XCB_MOD_MASK_LOCK};
    if (numLockMask_ != 0) {
        variants.push_back(numLockMask_);
        variants.push_back(static_cast<std::uint16_t>(numLockMask_ | XCB_MOD_MASK_LOCK));
    }
    return variants;
}

bool X11HotkeyGrabber::requestGrabs(const Grab& grab) {
    std::vector<xcb_void_cookie_t> cookies;
    for (const std::uint32_t root : roots_) {
        for (const std::uint8_t keycode : grab.keycodes) {
            for (const std::uint16_t variant : lockVariants())
                cookies.push_back(xcb_grab_key_checked(connection_, 0, root,
                                                       static_cast<std::uint16_t>(grab.modifiers | variant),
                                                       keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    bool granted = true;
    for (const xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
            granted = false;
            std::free(error);
        }
    }
    return granted && isConnected();
}

// Waits for the server to have done every ungrab, so that another client may take the
// combination as soon as this returns.
void X11HotkeyGrabber::releaseGrabs(const Grab& grab) {
    std::vector<xcb_void_cookie_t> cookies;
    for (const std::uint32_t root : roots_) {
        for (const std::uint8_t keycode : grab.keycodes) {
            for (const std::uint16_t variant : lockVariants())
                cookies.push_back(xcb_ungrab_key_checked(
                    connection_, keycode, root, static_cast<std::uint16_t>(grab.modifiers | variant)));
        }
    }
    for (const xcb_void_cookie_t cookie : cookies)
        std::free(xcb_request_check(connection_, cookie));
    for (const std::uint8_t keycode : grab.keycodes)
        repeats_.forget(keycode);
}

void X11HotkeyGrabber::handleEvents(bool readSocket) {
    while (isConnected()) {
        xcb_generic_event_t* event =
            readSocket ? xcb_poll_for_event(connection_) : xcb_poll_for_queued_event(connection_);
        if (!event)
            break;
        switch (event->response_type & ~0x80) {
        case XCB_KEY_PRESS: {
            const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
            handleKeyPress(press->detail, press->state, press->time);
            break;
        }
        case XCB_KEY_RELEASE: {
            const auto* release = reinterpret_cast<const xcb_key_release_event_t*>(event);
            handleKeyRelease(release->detail, release->time);
            break;
        }
        case XCB_MAPPING_NOTIFY:
            xcb_refresh_keyboard_mapping(symbols_, reinterpret_cast<xcb_mapping_notify_event_t*>(event));
            break;
        default:
            break;
        }
        std::free(event);
    }
    // A broken connection stays readable for ever; stop listening to it.
    if (!isConnected() && notifier_)
        notifier_->setEnabled(false);
}

void X11HotkeyGrabber::handleKeyPress(std::uint8_t keycode, std::uint16_t state, std::uint32_t time) {
    if (!repeats_.press(keycode, time))
        return;
    const std::uint16_t pressed = state & significantModifiers;
    const auto match = std::ranges::find_if(grabs_, [&](const auto& entry) {
        const Grab& grab = entry.second;
        return grab.modifiers == pressed && std::ranges::find(grab.keycodes, keycode) != grab.keycodes.end();
    });
    if (match == grabs_.end() || !onPressed)
        return;
    pressedAt = inputMoment(time, steadyClockMicroseconds());
    onPressed(match->first);
    pressedAt.reset();
}

void X11HotkeyGrabber::handleKeyRelease(std::uint8_t keycode, std::uint32_t time) {
    repeats_.release(keycode, time);
}

bool X11HotkeyGrabber::RepeatFilter::press(std::uint8_t keycode, std::uint32_t time) {
    if (keysDown_.empty())
        activeKey_ = keycode;
    const bool repeat = keysDown_.contains(keycode) ||
                        (!detectable_ && keycode == lastReleasedKey_ && time == lastReleaseTime_);
    keysDown_.insert(keycode);
    return !repeat;
}

void X11HotkeyGrabber::RepeatFilter::release(std::uint8_t keycode, std::uint32_t time) {
    lastReleasedKey_ = keycode;
    lastReleaseTime_ = time;
    keysDown_.erase(keycode);
    if (keycode == activeKey_)
        keysDown_.clear();
}

} // namespace vantorell::platform
