/*
 * Reports which windows exist, which one lies at a point, and where the screen and its main
 * display are. A listing starts from the window manager's client list or, lacking that, from the
 * root's children, and turns each id into a WindowInfo; the lookup at a point runs the same
 * conversion on a single id. The windows belong to other programs and can close at any moment, so
 * a failed read either drops the window or leaves a field unset. Display geometry falls back to
 * the whole X screen when RandR gives no usable answer.
 */
#include "gate/computer/linux/x11_connection.hpp"
#include "gate/computer/linux/x11_desktop.hpp"
#include "gate/computer/linux/x11_stacking.hpp"

namespace norvalesk::gate::computer::x11 {

namespace {

// Without a window manager there is no _NET_CLIENT_LIST: take the root's children, bottom to top.
std::vector<Window> clients_without_manager(Connection& connection) {
    std::vector<Window> clients;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    ErrorTrap trap(connection.display());
    if (!XQueryTree(connection.display(), connection.root(), &root, &parent, &children, &count) || trap.failed())
        return clients;
    // XQueryTree returns the bottom-most child first and the loop keeps that order, so the topmost
    // client ends up last. A child for which client_below finds nothing adds no entry.
    for (unsigned int i = 0; i < count; ++i)
        if (auto client = client_below(connection, children[i], 2)) clients.push_back(*client);
    if (children) XFree(children);
    return clients;
}

// Owned copies of the two WM_CLASS strings, so that Xlib's buffers can be freed before the hint is
// returned. Either one may be empty.
struct ClassHint {
    std::string name;
    std::string class_name;
};

std::optional<ClassHint> class_hint(Connection& connection, Window window) {
    ErrorTrap trap(connection.display());
    XClassHint hint{};
    std::optional<ClassHint> result;
    if (XGetClassHint(connection.display(), window, &hint) && !trap.failed())
        result = ClassHint{hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
    // The caller owns both buffers, whatever the outcome; the zeroed hint leaves null pointers to
    // skip when nothing was read.
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return result;
}

// A window without a readable _NET_WM_STATE counts as not hidden, so its map state alone then
// decides whether it is available.
bool is_hidden(Connection& connection, Window window) {
    auto states = connection.cardinals(window, connection.atom("_NET_WM_STATE"), XA_ATOM);
    if (!states) return false;
    const Atom hidden = connection.atom("_NET_WM_STATE_HIDDEN");
    for (auto state : *states)
        if (state == hidden) return true;
    return false;
}

// Nothing when the window vanished while it was being read.
std::optional<WindowInfo> describe(Connection& connection, Window window) {
    Display* display = connection.display();
    XWindowAttributes attributes{};
    int x = 0, y = 0;
    {
        // This trap covers the two geometry reads, the only ones that reject the window. The
        // property readers further down set their own traps, and a failure there just leaves that
        // piece of information out.
        ErrorTrap trap(display);
        Window child = 0;
        if (!XGetWindowAttributes(display, window, &attributes) || trap.failed()) return std::nullopt;
        // The attributes give a position relative to the parent, often a window manager's frame.
        // Translating the window's own (0, 0) gives root coordinates: a client at (4, 24) in a
        // borderless frame at (100, 50) yields (104, 74).
        if (!XTranslateCoordinates(display, window, connection.root(), 0, 0, &x, &y, &child) || trap.failed())
            return std::nullopt;
    }

    WindowInfo info;
    info.window_id = static_cast<std::int64_t>(window);
    info.bounds = Bounds{static_cast<double>(x), static_cast<double>(y), static_cast<double>(attributes.width),
                         static_cast<double>(attributes.height)};
    info.available = attributes.map_state == IsViewable && !is_hidden(connection, window);

    // An empty _NET_WM_NAME still counts as the title; WM_NAME is asked only when the first
    // property is missing or unreadable as UTF8_STRING.
    info.title = connection.utf8_property(window, connection.atom("_NET_WM_NAME"));
    if (!info.title) info.title = connection.text_property(window, XA_WM_NAME);

    if (auto pid = connection.cardinals(window, connection.atom("_NET_WM_PID"), XA_CARDINAL); pid && !pid->empty())
        info.pid = static_cast<std::int32_t>((*pid)[0]);

    // The desktop-file id: GTK applications name it; otherwise WM_CLASS, as desktop shells match it.
    auto hint = class_hint(connection, window);
    // The two fields prefer opposite halves of WM_CLASS: with the name "editor", the class
    // "Editor" and no GTK id, bundle_id becomes "editor" and app becomes "Editor".
    auto application_id = connection.utf8_property(window, connection.atom("_GTK_APPLICATION_ID"));
    if (application_id && !application_id->empty()) info.bundle_id = *application_id;
    else if (hint) info.bundle_id = !hint->name.empty() ? hint->name : hint->class_name;
    if (hint) info.app = !hint->class_name.empty() ? hint->class_name : hint->name;
    else if (info.bundle_id) info.app = *info.bundle_id;
    return info;
}

} // namespace

Outcome<std::vector<WindowInfo>> X11Desktop::list_windows() {
    Connection& connection = *m_connection;
    std::vector<Window> clients;
    // A list that is present but empty is taken as the answer; the fallback is for a property that
    // cannot be read as window ids.
    if (auto listed = connection.cardinals(connection.root(), connection.atom("_NET_CLIENT_LIST"), XA_WINDOW))
        clients.assign(listed->begin(), listed->end());
    else
        clients = clients_without_manager(connection);

    std::vector<WindowInfo> windows;
    windows.reserve(clients.size());
    // A window may close after the list was read, so the result can be shorter than clients.
    for (Window client : clients)
        if (auto info = describe(connection, client)) windows.push_back(std::move(*info));
    return windows;
}

std::optional<WindowInfo> X11Desktop::window_at(double x, double y) {
    Connection& connection = *m_connection;
    auto client = top_client_at(connection, x, y);
    if (!client) return std::nullopt;
    return describe(connection, static_cast<Window>(*client));
}

Bounds X11Desktop::screen_bounds() {
    Display* display = m_connection->display();
    return Bounds{0, 0, static_cast<double>(DisplayWidth(display, DefaultScreen(display))),
                  static_cast<double>(DisplayHeight(display, DefaultScreen(display)))};
}

// Tries the primary output's CRTC, then the first CRTC with a size, then the whole X screen, so
// the caller gets a rectangle in each case.
Bounds X11Desktop::main_display_bounds() {
    Connection& connection = *m_connection;
    Display* display = connection.display();
    const Bounds whole = screen_bounds();
    if (!connection.has_randr()) return whole;

    ErrorTrap trap(display);
    // The Current variant returns the configuration the server already holds, without the slow
    // polling of outputs that XRRGetScreenResources may cause.
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, connection.root());
    if (!resources || trap.failed()) {
        if (resources) XRRFreeScreenResources(resources);
        return whole;
    }
    std::optional<Bounds> chosen;
    // A disabled CRTC reports a zero size and counts as no answer: given one of 0x0 and then one
    // of 1920x1080 at (1280, 0), the second is chosen. The lambda uses resources, so it must run
    // before they are freed.
    auto crtc_bounds = [&](RRCrtc crtc) -> std::optional<Bounds> {
        XRRCrtcInfo* info = XRRGetCrtcInfo(display, resources, crtc);
        std::optional<Bounds> bounds;
        if (info && info->width > 0 && info->height > 0)
            bounds = Bounds{static_cast<double>(info->x), static_cast<double>(info->y),
                            static_cast<double>(info->width), static_cast<double>(info->height)};
        if (info) XRRFreeCrtcInfo(info);
        return bounds;
    };
    if (RROutput primary = XRRGetOutputPrimary(display, connection.root())) {
        if (XRROutputInfo* output = XRRGetOutputInfo(display, resources, primary)) {
            // A primary output may drive no CRTC; chosen then stays empty and the loop below takes
            // over.
            if (output->crtc) chosen = crtc_bounds(output->crtc);
            XRRFreeOutputInfo(output);
        }
    }
    // No primary output set: the first lit CRTC, in RandR's order.
    for (int i = 0; i < resources->ncrtc && !chosen; ++i) chosen = crtc_bounds(resources->crtcs[i]);
    XRRFreeScreenResources(resources);
    // An error in any of the RandR requests discards even a rectangle already found.
    if (trap.failed() || !chosen) return whole;
    return *chosen;
}

} // namespace norvalesk::gate::computer::x11
