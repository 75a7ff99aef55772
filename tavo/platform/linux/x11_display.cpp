/*
 * Reads the X server through XCB for display geometry, the on-screen window list and the frontmost
 * application. X11Display owns the connection, the chosen screen and, when the window manager's
 * atoms could be interned, an EWMH connection; X11WindowList and X11Workspace read that shared
 * state through display_.impl(). Each helper below sends one request and waits for its reply,
 * preferring EWMH properties and falling back to the core protocol or the X-Resource extension
 * when EWMH is absent. Rectangles are read in root coordinates and shifted so the primary
 * monitor's top-left is the origin.
 */
#include "platform/linux/x11_display.h"

#include <algorithm>
#include <cstdlib>

#include <xcb/randr.h>
#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

namespace tavo::fe {

struct X11Display::Impl {
    xcb_connection_t* conn = nullptr;
    // Points into the connection's setup data, so it is valid only while conn is open.
    xcb_screen_t* screen = nullptr;
    int screenNumber = 0;
    mutable xcb_ewmh_connection_t ewmh{};  // the library takes it non-const for reads too
    bool haveEWMH = false;

    // The EWMH state is wiped before the connection it uses is closed.
    ~Impl() {
        if (haveEWMH) xcb_ewmh_connection_wipe(&ewmh);
        if (conn) xcb_disconnect(conn);
    }
    xcb_window_t root() const { return screen->root; }
};

namespace {

// XCB replies are allocated with malloc and released with free; Reply ties that to scope, and a
// failed request leaves it null.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T* r) {
    return Reply<T>(r, &std::free);
}

// A monitor's rectangle in root coordinates and whether RandR marks it primary.
struct Monitor {
    Rect root;
    bool primary = false;
};

std::vector<Monitor> monitors(const X11Display::Impl& x) {
    std::vector<Monitor> out;
    auto r = reply(xcb_randr_get_monitors_reply(
        x.conn, xcb_randr_get_monitors(x.conn, x.root(), /*get_active=*/1), nullptr));
    if (r) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(r.get()); it.rem;
             xcb_randr_monitor_info_next(&it)) {
            const auto* m = it.data;
            out.push_back({{double(m->x), double(m->y), double(m->width), double(m->height)},
                           m->primary != 0});
        }
    }
    // Also taken when RandR lists no active monitors, so the result is never empty and front() in
    // primaryRootRect always has an element.
    if (out.empty()) {  // no RandR: the root window is the one display
        out.push_back(
            {{0, 0, double(x.screen->width_in_pixels), double(x.screen->height_in_pixels)}, true});
    }
    // The primary display first, as the interface promises.
    std::stable_partition(out.begin(), out.end(), [](const Monitor& m) { return m.primary; });
    return out;
}

std::optional<std::string> windowClass(const X11Display::Impl& x, xcb_window_t w) {
    // The length is in 4-byte units, so at most 1024 bytes of WM_CLASS are read and a longer value
    // is cut short.
    auto r = reply(xcb_get_property_reply(
        x.conn, xcb_get_property(x.conn, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
        nullptr));
    // A missing property comes back with format 0; only byte-formatted data is read.
    if (!r || r->format != 8) return std::nullopt;
    const char* data = static_cast<const char*>(xcb_get_property_value(r.get()));
    int len = xcb_get_property_value_length(r.get());
    // Two NUL-terminated strings: instance, then class. The class names the application.
    std::string all(data, std::size_t(len));
    // Example: "xterm\0XTerm\0" gives instance "xterm" and class "XTerm", and "XTerm" is returned.
    std::string instance = all.substr(0, all.find('\0'));
    std::string cls;
    if (auto nul = all.find('\0'); nul != std::string::npos) {
        cls = all.substr(nul + 1);
        cls = cls.substr(0, cls.find('\0'));
    }
    if (!cls.empty()) return cls;
    if (!instance.empty()) return instance;
    return std::nullopt;
}

long windowPID(const X11Display::Impl& x, xcb_window_t w) {
    if (x.haveEWMH) {
        auto& ewmh = x.ewmh;
        uint32_t pid = 0;
        if (xcb_ewmh_get_wm_pid_reply(&ewmh, xcb_ewmh_get_wm_pid(&ewmh, w), &pid, nullptr) &&
            pid > 0) {
            return pid;
        }
    }
    // Without _NET_WM_PID, ask the server which local process owns the window's connection.
    xcb_res_client_id_spec_t spec{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    auto r = reply(xcb_res_query_client_ids_reply(
        x.conn, xcb_res_query_client_ids(x.conn, 1, &spec), nullptr));
    // No reply (no X-Resource, or the request failed) gives 0, meaning unknown.
    if (!r) return 0;
    for (auto it = xcb_res_query_client_ids_ids_iterator(r.get()); it.rem;
         xcb_res_client_id_value_next(&it)) {
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
            xcb_res_client_id_value_value_length(it.data) >= 1) {
            // The first value of an entry carrying the local-PID mask is the PID.
            return long(*xcb_res_client_id_value_value(it.data));
        }
    }
    return 0;
}

// Top-level windows from front to back: the window manager's stacking list, or the root's
// children when no window manager keeps one.
std::vector<xcb_window_t> topLevelWindows(const X11Display::Impl& x) {
    std::vector<xcb_window_t> out;
    if (x.haveEWMH) {
        auto& ewmh = x.ewmh;
        xcb_ewmh_get_windows_reply_t list;
        if (xcb_ewmh_get_client_list_stacking_reply(
                &ewmh, xcb_ewmh_get_client_list_stacking(&ewmh, x.screenNumber), &list, nullptr)) {
            out.assign(list.windows, list.windows + list.windows_len);
            // The reply is freed once its windows are copied.
            xcb_ewmh_get_windows_reply_wipe(&list);
            // EWMH keeps the stacking list bottom to top, so it is reversed to match the
            // front-to-back promise.
            std::reverse(out.begin(), out.end());
            return out;
        }
    }
    auto tree = reply(xcb_query_tree_reply(x.conn, xcb_query_tree(x.conn, x.root()), nullptr));
    // A failed query gives an empty list.
    if (!tree) return out;
    const xcb_window_t* kids = xcb_query_tree_children(tree.get());
    out.assign(kids, kids + xcb_query_tree_children_length(tree.get()));
    std::reverse(out.begin(), out.end());  // the server lists bottom to top
    return out;
}

bool isDesktopElement(const X11Display::Impl& x, xcb_window_t w) {
    if (!x.haveEWMH) return false;
    auto& ewmh = x.ewmh;
    xcb_ewmh_get_atoms_reply_t types;
    if (!xcb_ewmh_get_wm_window_type_reply(&ewmh, xcb_ewmh_get_wm_window_type(&ewmh, w), &types,
                                           nullptr)) {
        return false;
    }
    bool desktop = false;
    for (uint32_t i = 0; i < types.atoms_len; ++i) {
        // Docks such as panels count as desktop elements along with the desktop window itself.
        if (types.atoms[i] == ewmh._NET_WM_WINDOW_TYPE_DESKTOP ||
            types.atoms[i] == ewmh._NET_WM_WINDOW_TYPE_DOCK) {
            desktop = true;
        }
    }
    // The atom list is freed only after every type has been compared.
    xcb_ewmh_get_atoms_reply_wipe(&types);
    return desktop;
}

// The window's outer rectangle in root coordinates, the manager's frame included.
std::optional<Rect> rootBounds(const X11Display::Impl& x, xcb_window_t w) {
    // Geometry supplies the size; the position comes from translating the origin, because
    // geometry's x and y are relative to the parent.
    auto geo = reply(xcb_get_geometry_reply(x.conn, xcb_get_geometry(x.conn, w), nullptr));
    if (!geo) return std::nullopt;
    auto pos = reply(xcb_translate_coordinates_reply(
        x.conn, xcb_translate_coordinates(x.conn, w, x.root(), 0, 0), nullptr));
    if (!pos) return std::nullopt;
    Rect r{double(pos->dst_x), double(pos->dst_y), double(geo->width), double(geo->height)};
    if (x.haveEWMH) {
        auto& ewmh = x.ewmh;
        xcb_ewmh_get_extents_reply_t e;
        if (xcb_ewmh_get_frame_extents_reply(&ewmh, xcb_ewmh_get_frame_extents(&ewmh, w), &e,
                                             nullptr)) {
            // Example: a window at (100, 80) sized 800x600 with extents left 2, right 2, top 30,
            // bottom 2 becomes (98, 50) sized 804x632.
            r = {r.x - e.left, r.y - e.top, r.width + e.left + e.right,
                 r.height + e.top + e.bottom};
        }
    }
    return r;
}

bool isViewable(const X11Display::Impl& x, xcb_window_t w) {
    auto attrs = reply(
        xcb_get_window_attributes_reply(x.conn, xcb_get_window_attributes(x.conn, w), nullptr));
    // A failed request counts as not viewable, as do unmapped windows and windows under an
    // unmapped ancestor.
    return attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The top-level window holding `w`: the focus may sit in a child window.
xcb_window_t topLevelOf(const X11Display::Impl& x, xcb_window_t w) {
    // Climbs parents until a window with WM_CLASS or a direct child of the root is reached; the
    // 64-level cap bounds the walk on a deep or changing tree.
    for (int depth = 0; depth < 64 && w != XCB_NONE && w != x.root(); ++depth) {
        if (windowClass(x, w)) return w;
        auto tree = reply(xcb_query_tree_reply(x.conn, xcb_query_tree(x.conn, w), nullptr));
        // A failed query stops the climb at the current window.
        if (!tree || tree->parent == x.root()) return w;
        w = tree->parent;
    }
    return w;
}

}  // namespace

X11Display::X11Display(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
X11Display::~X11Display() = default;

// A null display name lets xcb_connect use the environment's display.
std::unique_ptr<X11Display> X11Display::open(const char* display) {
    auto impl = std::make_unique<Impl>();
    impl->conn = xcb_connect(display, &impl->screenNumber);
    // Returning here lets Impl's destructor close a connection that came back with an error.
    if (!impl->conn || xcb_connection_has_error(impl->conn)) return nullptr;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(impl->conn));
    // Advances to the screen that the connection reported as its default.
    for (int i = 0; it.rem && i < impl->screenNumber; ++i) xcb_screen_next(&it);
    if (!it.rem) return nullptr;
    impl->screen = it.data;
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(impl->conn, &impl->ewmh);
    // EWMH is optional: when the atoms cannot be interned haveEWMH stays false and every helper
    // takes its core-protocol path.
    impl->haveEWMH = cookies && xcb_ewmh_init_atoms_replies(&impl->ewmh, cookies, nullptr);
    return std::unique_ptr<X11Display>(new X11Display(std::move(impl)));
}

Rect X11Display::primaryRootRect() const {
    // The front is the primary monitor, or RandR's first one when none is marked primary.
    return monitors(*impl_).front().root;
}

Rect X11Display::rootToTopLeft(Rect root) const {
    Rect p = primaryRootRect();
    // Example: with the primary at root (1920, 0), the root rectangle (2000, 100, 300, 200)
    // becomes (80, 100, 300, 200).
    return {root.x - p.x, root.y - p.y, root.width, root.height};
}

std::optional<std::vector<WindowInfo>> X11WindowList::onScreenWindows() const {
    const auto& x = display_.impl();
    // A broken connection gives nullopt, unlike an empty list, which means no windows.
    if (xcb_connection_has_error(x.conn)) return std::nullopt;
    std::vector<WindowInfo> out;
    for (xcb_window_t w : topLevelWindows(x)) {
        if (!isViewable(x, w) || isDesktopElement(x, w)) continue;
        WindowInfo info;
        info.ownerPID = windowPID(x, w);
        // When geometry cannot be read, bounds keeps the value WindowInfo starts with.
        if (auto r = rootBounds(x, w)) info.bounds = display_.rootToTopLeft(*r);
        out.push_back(info);
    }
    return out;
}

std::optional<RunningApplication> X11Workspace::frontmostApplication() const {
    const auto& x = display_.impl();
    if (xcb_connection_has_error(x.conn)) return std::nullopt;
    xcb_window_t w = XCB_NONE;
    if (x.haveEWMH) {
        auto& ewmh = x.ewmh;
        if (!xcb_ewmh_get_active_window_reply(
                &ewmh, xcb_ewmh_get_active_window(&ewmh, x.screenNumber), &w, nullptr)) {
            // A failed read resets w so the input focus fallback below is used.
            w = XCB_NONE;
        }
    }
    if (w == XCB_NONE) {  // no window manager: the keyboard focus says the same
        auto focus = reply(xcb_get_input_focus_reply(x.conn, xcb_get_input_focus(x.conn), nullptr));
        if (focus) w = focus->focus;
        // PointerRoot and the root itself mean no window holds the focus.
        if (w == XCB_INPUT_FOCUS_POINTER_ROOT || w == x.root()) w = XCB_NONE;
        if (w != XCB_NONE) w = topLevelOf(x, w);
    }
    if (w == XCB_NONE) return std::nullopt;
    // The class is empty when the window has no WM_CLASS, and the PID is 0 when unknown.
    return RunningApplication{windowClass(x, w).value_or(""), windowPID(x, w)};
}

std::optional<std::string> X11Workspace::appIDForPID(long pid) const {
    const auto& x = display_.impl();
    if (pid <= 0 || xcb_connection_has_error(x.conn)) return std::nullopt;
    // Windows are visited front to back, so the frontmost window of the process that has a
    // WM_CLASS gives the answer.
    for (xcb_window_t w : topLevelWindows(x)) {
        if (windowPID(x, w) != pid) continue;
        if (auto cls = windowClass(x, w)) return cls;
    }
    return std::nullopt;
}

}  // namespace tavo::fe
