/*
 * Builds and drives one top-level GTK window that stacks an optional menu bar over a web view.
 * create connects the signals before it loads the page; presses and window state then arrive
 * through them and are kept for later drags and queries. Destroying the window ends in
 * on_destroyed, which clears the pointers, so a null m_window marks a closed window and the
 * methods test for it. Sizes passed in are logical and mean the page without the bar, while the
 * inner and outer size and position queries answer in physical pixels.
 */
#include "shell/gtk/gtk_window.hpp"

#include "shell/gtk/menu_bar.hpp"
#include "shell/gtk/navigation_policy.hpp"
#include "support/text.hpp"


namespace norvalesk::shell::gtk {

namespace {

// Rounds to the nearest whole for values from zero up: 99.4 gives 99 and 99.5 gives 100.
int whole(double logical) { return static_cast<int>(logical + 0.5); }

void set_icon(GtkWindow* window, const config::WindowIcon& icon) {
    auto expected = static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4;
    // GdkPixbuf reads by width, height and stride, so the buffer must hold exactly four bytes per
    // pixel: 32 x 32 needs 4096. An icon that does not fit this is skipped.
    if (icon.width <= 0 || icon.height <= 0 || icon.rgba.size() != expected) return;
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                                  icon.width * 4);
    // The pixbuf holds its own reference to the bytes, and the window one to the pixbuf, so the
    // two unrefs just give up ours.
    g_bytes_unref(bytes);
    gtk_window_set_icon(window, pixbuf);
    g_object_unref(pixbuf);
}

void make_transparent(GtkWindow* window) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
    // The visual has to be set before the window is realized. Without an RGBA visual the window
    // keeps its default one.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window), visual);
    gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
}

// "index.html" and "/index.html" give the same address, with one slash put between app_origin and
// the path.
std::string page_uri(const std::string& page) {
    std::string_view path = page;
    while (path.starts_with('/')) path.remove_prefix(1);
    return concat(app_origin, "/", path);
}

} // namespace

Result<std::shared_ptr<GtkShellWindow>> GtkShellWindow::create(const WindowOptions& options, Parts parts) {
    std::shared_ptr<GtkShellWindow> self(new GtkShellWindow(options.label));
    self->m_host = parts.host;
    auto transparency = options.transparent ? Transparency::Transparent : Transparency::Opaque;
    self->m_web_view = WebView::create(*parts.engine, options.label, parts.asset_base_url, transparency,
                                       std::move(parts.queue), std::move(parts.hooks));

    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    self->m_window = window;
    self->m_requested_size = options.inner_size;
    self->m_minimum_size = options.min_inner_size;
    gtk_window_set_title(window, options.title.c_str());
    gtk_window_set_resizable(window, options.resizable);
    gtk_window_set_decorated(window, options.decorations);
    gtk_window_set_keep_above(window, options.always_on_top);
    self->m_always_on_top = options.always_on_top;
    gtk_window_set_focus_on_map(window, options.focused);
    gtk_window_set_skip_taskbar_hint(window, options.skip_taskbar);
    gtk_window_set_skip_pager_hint(window, options.skip_taskbar);
    if (options.position) gtk_window_move(window, whole(options.position->x), whole(options.position->y));
    set_icon(window, parts.icon);
    if (options.transparent) make_transparent(window);

    // This reference is ours, apart from the one the window takes, and is released in
    // on_destroyed.
    self->m_accelerators = gtk_accel_group_new();
    gtk_window_add_accel_group(window, self->m_accelerators);
    self->m_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window), self->m_box);
    gtk_box_pack_end(GTK_BOX(self->m_box), self->m_web_view->widget(), TRUE, TRUE, 0);
    if (parts.menu) self->install_menu(*parts.menu, parts.app_name);

    // The sizes asked for are the page's; the menu bar comes on top of them.
    int bar = self->menu_bar_height();
    // A resizable window is sized as a whole, so a page 600 high under a bar of 25 asks for 625. A
    // fixed-size window takes its size from its content, so the request goes on the view and the
    // bar adds its own height.
    if (options.resizable)
        gtk_window_set_default_size(window, whole(options.inner_size.width), whole(options.inner_size.height) + bar);
    else
        gtk_widget_set_size_request(self->m_web_view->widget(), whole(options.inner_size.width),
                                    whole(options.inner_size.height));
    self->apply_minimum_size();

    // The handlers get a plain pointer, so the signals do not keep the object alive; on_destroyed
    // disconnects them by this same pointer.
    auto* raw = self.get();
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         static_cast<GtkShellWindow*>(data)->on_destroyed();
                     }),
                     raw);
    g_signal_connect(window, "window-state-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer data) -> gboolean {
                         static_cast<GtkShellWindow*>(data)->m_state = event->new_window_state;
                         return FALSE;
                     }),
                     raw);
    // Connected handlers run before the web view's own, which takes the press.
    g_signal_connect(self->m_web_view->widget(), "button-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer data) -> gboolean {
                         // A double click also sends GDK_2BUTTON_PRESS, which is left out here.
                         // start_dragging needs the position and time of the press; returning
                         // FALSE lets the page receive it as well.
                         if (event->button == GDK_BUTTON_PRIMARY && event->type == GDK_BUTTON_PRESS)
                             static_cast<GtkShellWindow*>(data)->m_last_press.emplace(event->x_root, event->y_root,
                                                                                       event->time);
                         return FALSE;
                     }),
                     raw);

    self->m_web_view->load(page_uri(options.page));
    gtk_widget_show_all(GTK_WIDGET(window));
    if (options.focused) gtk_window_present(window);
    return self;
}

GtkShellWindow::~GtkShellWindow() { destroy(); }

// gtk_widget_destroy emits "destroy" before it returns, so on_destroyed has run by then and
// m_window is null. A second call, such as the one from the destructor, does nothing.
void GtkShellWindow::destroy() {
    if (m_window) gtk_widget_destroy(GTK_WIDGET(m_window));
}

void GtkShellWindow::on_destroyed() {
    // Runs before GTK tears the children down, so the view can still be released cleanly.
    g_signal_handlers_disconnect_by_data(m_window, this);
    // Needs the view's widget, so it comes before the reset below.
    if (m_web_view) g_signal_handlers_disconnect_by_data(m_web_view->widget(), this);
    m_web_view.reset();
    g_object_unref(m_accelerators);
    m_accelerators = nullptr;
    m_window = nullptr;
    m_box = nullptr;
    m_menu_bar = nullptr;
    // Last, so that whatever the host asks of this window finds it closed.
    m_host->window_destroyed(m_label);
}

Status GtkShellWindow::closed_error() const { return failure(concat("window ", m_label, " is closed")); }

void GtkShellWindow::install_menu(const Menu& menu, std::string_view app_name) {
    if (!m_window) return;
    // The state and the page's size are read before the old bar goes, so the page can get the same
    // size back under the new one.
    bool shown = gtk_widget_get_mapped(GTK_WIDGET(m_window));
    auto content = content_size();
    if (m_menu_bar) gtk_widget_destroy(m_menu_bar);
    m_menu_bar = build_menu_bar(menu, app_name, m_accelerators, [this](const MenuItem& item) {
        m_host->menu_activated(m_label, item);
    });
    gtk_box_pack_start(GTK_BOX(m_box), m_menu_bar, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(m_box), m_menu_bar, 0);
    // During create the window is not mapped yet, and create sets the sizes itself after this
    // call.
    if (!shown) return;
    apply_minimum_size();
    // An 800 x 600 page under a new bar 30 high makes the window 800 x 630. A fixed-size window
    // follows its content's size request instead.
    if (gtk_window_get_resizable(m_window))
        gtk_window_resize(m_window, whole(content.width), whole(content.height) + menu_bar_height());
}

int GtkShellWindow::menu_bar_height() const {
    if (!m_menu_bar) return 0;
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_height(m_menu_bar, &minimum, &natural);
    return natural;
}

void GtkShellWindow::apply_minimum_size() {
    // Geometry hints cover the whole window, so the bar is added to the page's minimum;
    // install_menu calls this again because a new bar may differ in height.
    if (!m_minimum_size) return;
    GdkGeometry geometry{};
    geometry.min_width = whole(m_minimum_size->width);
    geometry.min_height = whole(m_minimum_size->height) + menu_bar_height();
    gtk_window_set_geometry_hints(m_window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
}

// In logical pixels: the page's part of the window.
Size GtkShellWindow::content_size() const {
    GtkWidget* view = m_web_view ? m_web_view->widget() : nullptr;
    // Before its first allocation a widget reports 1 x 1.
    if (!view || !gtk_widget_get_realized(view) || gtk_widget_get_allocated_width(view) <= 1) return m_requested_size;
    return {double(gtk_widget_get_allocated_width(view)), double(gtk_widget_get_allocated_height(view))};
}

void GtkShellWindow::minimize() {
    if (m_window) gtk_window_iconify(m_window);
}

std::string GtkShellWindow::title() const {
    const char* title = m_window ? gtk_window_get_title(m_window) : nullptr;
    return title ? title : "";
}

std::string GtkShellWindow::url() const { return m_web_view ? m_web_view->uri() : ""; }

double GtkShellWindow::scale_factor() const {
    return m_window ? gtk_widget_get_scale_factor(GTK_WIDGET(m_window)) : 1.0;
}

// Sizes and positions are answered in physical pixels, as pages expect from the shell.
// The inner size and position are the page's, below the menu bar.
Size GtkShellWindow::inner_size() const {
    if (!m_window) return {};
    auto size = content_size();
    auto scale = scale_factor();
    // At scale 2 a page of 800 x 600 logical pixels answers 1600 x 1200.
    return {size.width * scale, size.height * scale};
}

Size GtkShellWindow::outer_size() const {
    GdkWindow* surface = m_window ? gtk_widget_get_window(GTK_WIDGET(m_window)) : nullptr;
    // There is no GdkWindow before the window is realized or after it closes, so the inner size is
    // the answer then. Otherwise the extents include the window manager's frame.
    if (!surface) return inner_size();
    GdkRectangle frame{};
    gdk_window_get_frame_extents(surface, &frame);
    auto scale = scale_factor();
    return {frame.width * scale, frame.height * scale};
}

Position GtkShellWindow::inner_position() const {
    GdkWindow* surface = m_window ? gtk_widget_get_window(GTK_WIDGET(m_window)) : nullptr;
    if (!surface) return {};
    int x = 0, y = 0;
    gdk_window_get_origin(surface, &x, &y);
    int view_x = 0, view_y = 0;
    if (m_web_view)
        gtk_widget_translate_coordinates(m_web_view->widget(), GTK_WIDGET(m_window), 0, 0, &view_x, &view_y);
    auto scale = scale_factor();
    // The window's origin plus the view's offset within it: origin (100, 200), a bar of 25 and
    // scale 2 give (200, 450).
    return {(x + view_x) * scale, (y + view_y) * scale};
}

Position GtkShellWindow::outer_position() const {
    GdkWindow* surface = m_window ? gtk_widget_get_window(GTK_WIDGET(m_window)) : nullptr;
    if (!surface) return {};
    GdkRectangle frame{};
    gdk_window_get_frame_extents(surface, &frame);
    auto scale = scale_factor();
    return {frame.x * scale, frame.y * scale};
}

bool GtkShellWindow::is_focused() const { return m_window && gtk_window_is_active(m_window); }
bool GtkShellWindow::is_visible() const { return m_window && gtk_widget_get_visible(GTK_WIDGET(m_window)); }
bool GtkShellWindow::is_maximized() const { return m_window && gtk_window_is_maximized(m_window); }
// m_state follows window-state-event, so a minimize() shows here once that event has arrived.
bool GtkShellWindow::is_minimized() const { return m_window && (m_state & GDK_WINDOW_STATE_ICONIFIED); }
bool GtkShellWindow::is_decorated() const { return m_window && gtk_window_get_decorated(m_window); }
bool GtkShellWindow::is_resizable() const { return m_window && gtk_window_get_resizable(m_window); }
// Answers what create was asked for, not what the window manager granted.
bool GtkShellWindow::is_always_on_top() const { return m_window && m_always_on_top; }

Status GtkShellWindow::set_focus() {
    if (!m_window) return closed_error();
    gtk_window_present(m_window);
    return {};
}

// Asks for the close as if the user had clicked the close button. GTK handles it later from the
// loop, so the window still exists when this returns.
Status GtkShellWindow::close() {
    if (!m_window) return closed_error();
    gtk_window_close(m_window);
    return {};
}

Status GtkShellWindow::start_dragging() {
    if (!m_window) return closed_error();
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(m_window));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    if (!pointer) return failure("no pointer device to drag the window with");
    // m_last_press outlives the release, so it cannot prove that the button is still down; the
    // pointer's current state can.
    GdkModifierType state = GdkModifierType(0);
    gdk_device_get_state(pointer, gtk_widget_get_window(GTK_WIDGET(m_window)), nullptr, &state);
    // Past the release the press is over; a drag begun now would carry the window with a free pointer.
    if (!m_last_press || (state & GDK_BUTTON1_MASK) == 0) return failure("the primary button is not held on the page");
    // From the press, not from where the pointer is now: on a busy machine the pointer has often
    // moved on before the page's call arrives, and the window must keep its offset to the pointer.
    gtk_window_begin_move_drag(m_window, GDK_BUTTON_PRIMARY, whole(m_last_press->x_root), whole(m_last_press->y_root),
                               m_last_press->time);
    return {};
}

Status GtkShellWindow::toggle_maximize() {
    if (!m_window) return closed_error();
    // A fixed-size window is left as it is, and the caller gets success rather than an error.
    if (!gtk_window_get_resizable(m_window)) return {};
    if (gtk_window_is_maximized(m_window))
        gtk_window_unmaximize(m_window);
    else
        gtk_window_maximize(m_window);
    return {};
}

} // namespace norvalesk::shell::gtk
