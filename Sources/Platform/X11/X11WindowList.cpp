#include "Platform/X11/X11WindowList.h"

#include <QList>

#include <QStringDecoder>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace vantorell::platform {

namespace {

constexpr std::uint32_t kMaxTitleBytes = 4096;
constexpr std::uint32_t kMaxClassBytes = 1024;
constexpr std::uint32_t kMaxAtomListBytes = 256;
constexpr std::uint32_t kMaxClientListBytes = 65536;
constexpr int kMaxTreeDepth = 16;

// How another process's text property is encoded.
enum class TextEncoding { latin1, utf8, compoundText };

// A character set a COMPOUND_TEXT designation names, as the encoding that reads it: the ISO 8859
// parts for the 96-character sets (read from GR, 0xa0 up), the EUC forms for the two-byte sets of
// China, Japan and Korea (their GL bytes, 0x21 to 0x7e, read with the high bit set).
struct CharacterSet {
    const char* encoding; // null for ASCII
    bool twoByte = false;
};

// The set designated by `sequence` (the bytes between ESC and the final byte, and the final byte)
// and whether it goes to G0 (the GL bytes) rather than G1; false for a designation not known.
bool designatedSet(const QByteArray& sequence, CharacterSet& set, bool& toG0) {
    struct Designation {
        const char* sequence;
        CharacterSet set;
        bool g0;
    };
    static const Designation designations[] = {
        {"(B", {nullptr}, true},          {"(J", {nullptr}, true}, // ASCII and JIS-Roman
        {"-A", {"ISO-8859-1"}, false},    {"-B", {"ISO-8859-2"}, false},    {"-C", {"ISO-8859-3"}, false},
        {"-D", {"ISO-8859-4"}, false},    {"-L", {"ISO-8859-5"}, false},    {"-G", {"ISO-8859-6"}, false},
        {"-F", {"ISO-8859-7"}, false},    {"-H", {"ISO-8859-8"}, false},    {"-M", {"ISO-8859-9"}, false},
        {"-b", {"ISO-8859-15"}, false},   {"$(A", {"GB2312", true}, true},  {"$A", {"GB2312", true}, true},
        {"$(B", {"EUC-JP", true}, true},  {"$B", {"EUC-JP", true}, true},   {"$(@", {"EUC-JP", true}, true},
        {"$@", {"EUC-JP", true}, true},   {"$(C", {"EUC-KR", true}, true},  {"$)A", {"GB2312", true}, false},
        {"$)B", {"EUC-JP", true}, false}, {"$)@", {"EUC-JP", true}, false}, {"$)C", {"EUC-KR", true}, false},
    };
    for (const Designation& designation : designations) {
        if (sequence == designation.sequence) {
            set = designation.set;
            toG0 = designation.g0;
            return true;
        }
    }
    return false;
}

// COMPOUND_TEXT as Xlib writes a title (xterm's, for one): GL (0x21 to 0x7e) in the set last
// designated to G0 (ASCII at first), GR (0xa0 up) in the one last designated to G1 (Latin-1 at
// first), and runs of characters no such set holds in UTF-8 between ESC % G and ESC % @. Spaces and
// controls are themselves whatever is designated. A set this does not know leaves the one before.
QString fromCompoundText(const QByteArray& text) {
    QString decoded;
    bool utf8 = false;
    CharacterSet g0{nullptr};
    CharacterSet g1{"ISO-8859-1"};
    // The bytes read in one set, waiting for the set to change.
    enum class Side { plain, gl, gr };
    Side side = Side::plain;
    QByteArray run;
    const auto endRun = [&] {
        if (run.isEmpty())
            return;
        const CharacterSet& set = side == Side::gl ? g0 : g1;
        if (utf8) {
            decoded += QString::fromUtf8(run);
        } else if (side == Side::plain || (side == Side::gl && set.encoding == nullptr) ||
                   qstrcmp(set.encoding, "ISO-8859-1") == 0) {
            decoded += QString::fromLatin1(run);
        } else {
            QStringDecoder decoder(set.encoding);
            decoded += decoder.isValid() ? QString(decoder(run)) : QString::fromLatin1(run);
        }
        run.clear();
    };
    const auto take = [&](char byte) {
        if (utf8) {
            run += byte;
            return;
        }
        const auto value = static_cast<unsigned char>(byte);
        Side next = Side::plain;
        if (value >= 0x80)
            next = Side::gr;
        else if (value > 0x20 && value < 0x7f && g0.encoding != nullptr)
            next = Side::gl;
        if (next != side)
            endRun();
        side = next;
        // The EUC forms read a two-byte set's GL bytes with the high bit set.
        run += side == Side::gl && g0.twoByte ? char(value | 0x80) : byte;
    };
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] != '\x1b') {
            take(text[i]);
            ++i;
            continue;
        }
        endRun();
        // An escape sequence: intermediate bytes, then one final byte.
        qsizetype end = i + 1;
        while (end < text.size() && text[end] >= 0x20 && text[end] <= 0x2f)
            ++end;
        const QByteArray sequence = text.mid(i + 1, end - i);
        CharacterSet set{nullptr};
        bool toG0 = false;
        if (sequence == "%G") {
            utf8 = true;
        } else if (sequence == "%@") {
            utf8 = false;
        } else if (designatedSet(sequence, set, toG0)) {
            (toG0 ? g0 : g1) = set;
        }
        i = std::min(end + 1, text.size());
    }
    endRun();
    return decoded;
}

// Text from another process: cut at the first NUL, invalid UTF-8 replaced rather than refused,
// control characters shown as spaces so that a title stays one line.
QString decodedText(const QByteArray& bytes, TextEncoding encoding) {
    const qsizetype end = bytes.indexOf('\0');
    const QByteArray text = end < 0 ? bytes : bytes.left(end);
    QString decoded;
    switch (encoding) {
    case TextEncoding::latin1:
        decoded = QString::fromLatin1(text);
        break;
    case TextEncoding::utf8:
        decoded = QString::fromUtf8(text);
        break;
    case TextEncoding::compoundText:
        decoded = fromCompoundText(text);
        break;
    }
    for (QChar& c : decoded) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return decoded;
}

TextEncoding encodingOf(X11Connection& x, const X11Property& property) {
    if (property.type == x.atom("UTF8_STRING"))
        return TextEncoding::utf8;
    if (property.type == x.atom("COMPOUND_TEXT"))
        return TextEncoding::compoundText;
    return TextEncoding::latin1;
}

int layerFor(X11Connection& x, const std::optional<X11Property>& types,
             const std::optional<X11Property>& states, bool overrideRedirect) {
    std::set<xcb_atom_t> stateAtoms;
    if (states && states->type == XCB_ATOM_ATOM) {
        for (std::uint32_t atom : states->cardinals())
            stateAtoms.insert(atom);
    }
    if (types && types->type == XCB_ATOM_ATOM) {
        // The first type the window lists is its preferred one.
        for (std::uint32_t type : types->cardinals()) {
            if (type == x.atom("_NET_WM_WINDOW_TYPE_DESKTOP"))
                return window_layer::desktop;
            if (type == x.atom("_NET_WM_WINDOW_TYPE_DOCK"))
                return window_layer::dock;
            if (type == x.atom("_NET_WM_WINDOW_TYPE_NOTIFICATION"))
                return window_layer::notification;
            if (type == x.atom("_NET_WM_WINDOW_TYPE_TOOLTIP"))
                return window_layer::tooltip;
            if (type == x.atom("_NET_WM_WINDOW_TYPE_MENU") ||
                type == x.atom("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU") ||
                type == x.atom("_NET_WM_WINDOW_TYPE_POPUP_MENU") ||
                type == x.atom("_NET_WM_WINDOW_TYPE_COMBO") || type == x.atom("_NET_WM_WINDOW_TYPE_DND"))
                return window_layer::popup;
            if (type == x.atom("_NET_WM_WINDOW_TYPE_NORMAL") ||
                type == x.atom("_NET_WM_WINDOW_TYPE_DIALOG") ||
                type == x.atom("_NET_WM_WINDOW_TYPE_UTILITY") ||
                type == x.atom("_NET_WM_WINDOW_TYPE_TOOLBAR") || type == x.atom("_NET_WM_WINDOW_TYPE_SPLASH"))
                break;
        }
    } else if (overrideRedirect) {
        return window_layer::popup;
    }
    if (stateAtoms.count(x.atom("_NET_WM_STATE_ABOVE")))
        return window_layer::keepAbove;
    if (stateAtoms.count(x.atom("_NET_WM_STATE_BELOW")))
        return window_layer::below;
    return window_layer::normal;
}

} // namespace

X11WindowList::X11WindowList(std::shared_ptr<X11Connection> connection) : connection_(std::move(connection)) {
    connection_->internAtoms({"_NET_SUPPORTING_WM_CHECK",
                              "_NET_CLIENT_LIST_STACKING",
                              "_NET_WM_PID",
                              "_NET_WM_NAME",
                              "UTF8_STRING",
                              "COMPOUND_TEXT",
                              "WM_STATE",
                              "_NET_WM_WINDOW_TYPE",
                              "_NET_WM_STATE",
                              "_NET_WM_STATE_HIDDEN",
                              "_NET_WM_STATE_ABOVE",
                              "_NET_WM_STATE_BELOW",
                              "_NET_WM_WINDOW_TYPE_DESKTOP",
                              "_NET_WM_WINDOW_TYPE_DOCK",
                              "_NET_WM_WINDOW_TYPE_NOTIFICATION",
                              "_NET_WM_WINDOW_TYPE_TOOLTIP",
                              "_NET_WM_WINDOW_TYPE_MENU",
                              "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
                              "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                              "_NET_WM_WINDOW_TYPE_COMBO",
                              "_NET_WM_WINDOW_TYPE_DND",
                              "_NET_WM_WINDOW_TYPE_NORMAL",
                              "_NET_WM_WINDOW_TYPE_DIALOG",
                              "_NET_WM_WINDOW_TYPE_UTILITY",
                              "_NET_WM_WINDOW_TYPE_TOOLBAR",
                              "_NET_WM_WINDOW_TYPE_SPLASH"});
}

std::vector<xcb_window_t> X11WindowList::children(xcb_window_t window) {
    xcb_connection_t* c = connection_->get();
    std::vector<xcb_window_t> result;
    if (auto tree = x11Reply(c, xcb_query_tree_reply, xcb_query_tree(c, window))) {
        const xcb_window_t* first = xcb_query_tree_children(tree.get());
        result.assign(first, first + xcb_query_tree_children_length(tree.get()));
    }
    return result;
}

// A stacking list left behind by a window manager that has gone would name stale windows: the
// manager proves it lives by a check window that points at itself.
bool X11WindowList::hasLiveWindowManager() {
    X11Connection& x = *connection_;
    const auto check = x.property(x.root(), x.atom("_NET_SUPPORTING_WM_CHECK"), 4, XCB_ATOM_WINDOW);
    if (!check || check->cardinals().size() != 1)
        return false;
    const xcb_window_t window = check->cardinals().front();
    const auto self = x.property(window, x.atom("_NET_SUPPORTING_WM_CHECK"), 4, XCB_ATOM_WINDOW);
    return self && self->cardinals().size() == 1 && self->cardinals().front() == window;
}

std::vector<X11WindowList::Client> X11WindowList::stackedClients() {
    X11Connection& x = *connection_;
    const auto list =
        x.property(x.root(), x.atom("_NET_CLIENT_LIST_STACKING"), kMaxClientListBytes, XCB_ATOM_WINDOW);
    if (!list)
        return {};
    const std::vector<std::uint32_t> clients = list->cardinals();
    const std::vector<xcb_window_t> tops =
        toplevelsOf(std::vector<xcb_window_t>(clients.begin(), clients.end()));
    std::vector<Client> result;
    std::set<xcb_window_t> listed;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        if (tops[i] != XCB_NONE) {
            result.push_back(Client{clients[i], tops[i]});
            listed.insert(tops[i]);
        }
    }
    for (const X11Toplevel& top : toplevels()) {
        if (top.isViewable && top.isInputOutput && top.isOverrideRedirect && !listed.count(top.window))
            result.push_back(Client{top.window, top.window});
    }
    return result;
}

// Without a window manager's list: every viewable child of the root, or the client inside it that
// a reparenting manager marked with WM_STATE.
std::vector<X11WindowList::Client> X11WindowList::rootChildClients() {
    X11Connection& x = *connection_;
    xcb_connection_t* c = x.get();
    // Every question of one kind goes out before the first answer is read, so the listing costs a
    // few round trips however many windows other programs open.
    std::vector<X11Toplevel> tops;
    for (const X11Toplevel& top : toplevels()) {
        if (top.isViewable && top.isInputOutput)
            tops.push_back(top);
    }
    std::vector<xcb_get_property_cookie_t> states;
    states.reserve(tops.size());
    for (const X11Toplevel& top : tops)
        states.push_back(x.requestProperty(top.window, x.atom("WM_STATE"), 4));
    std::vector<bool> marked(tops.size());
    std::vector<std::pair<std::size_t, xcb_query_tree_cookie_t>> trees;
    for (std::size_t i = 0; i < tops.size(); ++i) {
        marked[i] = x.takeProperty(states[i]).has_value();
        if (!marked[i])
            trees.emplace_back(i, xcb_query_tree(c, tops[i].window));
    }
    // For each unmarked frame, its children in order, each asked for WM_STATE.
    std::vector<std::vector<std::pair<xcb_window_t, xcb_get_property_cookie_t>>> childStates(tops.size());
    for (auto& [i, cookie] : trees) {
        const auto tree = x11Reply(c, xcb_query_tree_reply, cookie);
        if (!tree)
            continue;
        const xcb_window_t* child = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        for (int k = 0; k < count; ++k)
            childStates[i].emplace_back(child[k], x.requestProperty(child[k], x.atom("WM_STATE"), 4));
    }
    std::vector<Client> result;
    result.reserve(tops.size());
    for (std::size_t i = 0; i < tops.size(); ++i) {
        xcb_window_t client = tops[i].window;
        bool found = false;
        for (auto& [child, cookie] : childStates[i]) {
            // Every reply is taken, also after the client was found, so none is left queued.
            if (x.takeProperty(cookie) && !found) {
                client = child;
                found = true;
            }
        }
        result.push_back(Client{client, tops[i].window});
    }
    return result;
}

std::vector<X11Toplevel> X11WindowList::toplevels() {
    xcb_connection_t* c = connection_->get();
    const std::vector<xcb_window_t> windows = children(connection_->root());
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    for (xcb_window_t window : windows) {
        attributes.push_back(xcb_get_window_attributes(c, window));
        geometries.push_back(xcb_get_geometry(c, window));
    }
    std::vector<X11Toplevel> result;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const auto attribute = x11Reply(c, xcb_get_window_attributes_reply, attributes[i]);
        const auto geometry = x11Reply(c, xcb_get_geometry_reply, geometries[i]);
        if (attribute && geometry) {
            const int border = geometry->border_width;
            result.push_back(X11Toplevel{
                windows[i],
                QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border),
                border, geometry->depth, attribute->map_state == XCB_MAP_STATE_VIEWABLE,
                attribute->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT, attribute->override_redirect != 0});
        }
    }
    return result;
}

std::vector<xcb_window_t> X11WindowList::toplevelsOf(const std::vector<xcb_window_t>& windows) {
    xcb_connection_t* c = connection_->get();
    const xcb_window_t root = connection_->root();
    std::vector<xcb_window_t> current = windows;
    std::vector<xcb_window_t> result(windows.size(), XCB_NONE);
    std::vector<bool> settled(windows.size(), false);
    for (int level = 0; level < kMaxTreeDepth; ++level) {
        std::vector<std::pair<std::size_t, xcb_query_tree_cookie_t>> pending;
        for (std::size_t i = 0; i < windows.size(); ++i) {
            if (!settled[i])
                pending.emplace_back(i, xcb_query_tree(c, current[i]));
        }
        if (pending.empty())
            break;
        for (auto& [i, cookie] : pending) {
            const auto tree = x11Reply(c, xcb_query_tree_reply, cookie);
            if (!tree || current[i] == root) {
                settled[i] = true;
            } else if (tree->parent == root) {
                result[i] = current[i];
                settled[i] = true;
            } else {
                current[i] = tree->parent;
            }
        }
    }
    return result;
}

std::vector<WindowInfo> X11WindowList::windows() {
    X11Connection& x = *connection_;
    xcb_connection_t* c = x.get();
    const std::vector<Client> clients = hasLiveWindowManager() ? stackedClients() : rootChildClients();

    struct Pending {
        xcb_get_property_cookie_t pid, wmClass, netName, name, types, states;
        xcb_get_window_attributes_cookie_t clientAttributes, topAttributes;
        xcb_get_geometry_cookie_t topGeometry;
    };
    std::vector<Pending> pending;
    pending.reserve(clients.size());
    for (const Client& client : clients) {
        pending.push_back(Pending{
            x.requestProperty(client.client, x.atom("_NET_WM_PID"), 4, XCB_ATOM_CARDINAL),
            x.requestProperty(client.client, XCB_ATOM_WM_CLASS, kMaxClassBytes),
            x.requestProperty(client.client, x.atom("_NET_WM_NAME"), kMaxTitleBytes, x.atom("UTF8_STRING")),
            x.requestProperty(client.client, XCB_ATOM_WM_NAME, kMaxTitleBytes),
            x.requestProperty(client.client, x.atom("_NET_WM_WINDOW_TYPE"), kMaxAtomListBytes, XCB_ATOM_ATOM),
            x.requestProperty(client.client, x.atom("_NET_WM_STATE"), kMaxAtomListBytes, XCB_ATOM_ATOM),
            xcb_get_window_attributes(c, client.client), xcb_get_window_attributes(c, client.toplevel),
            xcb_get_geometry(c, client.toplevel)});
    }

    std::vector<WindowInfo> result;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        const Pending& p = pending[i];
        const auto pid = x.takeProperty(p.pid);
        const auto wmClass = x.takeProperty(p.wmClass);
        const auto netName = x.takeProperty(p.netName);
        const auto name = x.takeProperty(p.name);
        const auto types = x.takeProperty(p.types);
        const auto states = x.takeProperty(p.states);
        const auto clientAttributes = x11Reply(c, xcb_get_window_attributes_reply, p.clientAttributes);
        const auto topAttributes = x11Reply(c, xcb_get_window_attributes_reply, p.topAttributes);
        const auto geometry = x11Reply(c, xcb_get_geometry_reply, p.topGeometry);
        if (clientAttributes && topAttributes && geometry) {
            WindowInfo info;
            info.id = clients[i].client;
            if (pid && pid->cardinals().size() == 1 && pid->cardinals().front() != 0)
                info.processId = pid->cardinals().front();
            if (wmClass && wmClass->format == 8) {
                // "instance\0class\0": the class names the application.
                const QList<QByteArray> parts = wmClass->value.split('\0');
                if (parts.size() >= 2 && !parts[1].isEmpty())
                    info.applicationName = decodedText(parts[1], encodingOf(x, *wmClass));
            }
            if (netName && netName->type == x.atom("UTF8_STRING") && netName->format == 8)
                info.title = decodedText(netName->value, TextEncoding::utf8);
            else if (name && name->format == 8)
                info.title = decodedText(name->value, encodingOf(x, *name));
            const int border = geometry->border_width;
            info.frame =
                QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
            info.layer = layerFor(x, types, states, clientAttributes->override_redirect);
            bool hidden = false;
            if (states && states->type == XCB_ATOM_ATOM) {
                const auto atoms = states->cardinals();
                hidden = std::find(atoms.begin(), atoms.end(), x.atom("_NET_WM_STATE_HIDDEN")) != atoms.end();
            }
            info.isOnScreen =
                clientAttributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                topAttributes->map_state == XCB_MAP_STATE_VIEWABLE && !hidden &&
                info.frame.intersects(QRect(0, 0, x.screen()->width_in_pixels, x.screen()->height_in_pixels));
            result.push_back(std::move(info));
        }
    }
    std::reverse(result.begin(), result.end());
    return result;
}

} // namespace vantorell::platform
