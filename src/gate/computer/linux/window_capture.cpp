#include "gate/computer/failures.hpp"
#include "gate/computer/linux/jpeg_encoder.hpp"
#include "gate/computer/linux/redirected_windows.hpp"
#include "gate/computer/linux/size_ladder.hpp"
#include "gate/computer/linux/window_owners.hpp"
#include "gate/computer/linux/x11_connection.hpp"
#include "gate/computer/linux/x11_desktop.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

namespace norvalesk::gate::computer::x11 {

namespace {

constexpr std::string_view screen_unavailable = "O X11 não compôs a tela; nenhum quadro é enviado.";
constexpr std::string_view window_unavailable =
    "O X11 não compôs a janela {} (fechada entre o listing e a captura, ou sem conteúdo para enquadrar); nenhum quadro é enviado.";

struct ImageDeleter {
    void operator()(XImage* image) const {
        if (image) XDestroyImage(image);
    }
};
using ImagePtr = std::unique_ptr<XImage, ImageDeleter>;

constexpr std::string_view foreign_tree =
    "A janela {} contém janelas de outro programa em número ou profundidade além do que se pode conferir; nenhum quadro é enviado.";

std::unexpected<BridgeFailure> window_gone(std::int64_t window_id) {
    return refuse(codes::capture_unavailable, fill(window_unavailable, {std::to_string(window_id)}));
}

// The child of the root that holds the window: its window-manager frame, or itself.
std::optional<Window> top_level_of(Connection& connection, Window window) {
    ErrorTrap trap(connection.display());
    for (;;) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(connection.display(), window, &root, &parent, &children, &count) || trap.failed())
            return std::nullopt;
        if (children) XFree(children);
        if (parent == root || parent == 0) return window;
        window = parent;
    }
}

// Reads the window through its composite pixmap, which keeps the content of covered parts, but
// only once that pixmap holds what the window's own client painted: never another window's pixels.
// `foreign` gets where other clients' windows showed at that very moment.
ImagePtr read_window(Connection& connection, RedirectedWindows& redirected, Window window,
                     const XWindowAttributes& attributes, std::optional<std::vector<WindowArea>>& foreign) {
    Display* display = connection.display();
    auto frame = top_level_of(connection, window);
    if (!frame) return nullptr;

    if (!connection.has_composite()) {
        // Without a pixmap of its own, a window's image is the screen where it stands.
        if (!shows_whole(connection, *frame)) return nullptr;
        ServerGrab grab(display);
        foreign = foreign_areas(connection, window);
        ErrorTrap trap(display);
        ImagePtr image(XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                                 static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap));
        if (trap.failed()) return nullptr;
        return image;
    }

    if (!redirected.ready(*frame, window, repaint_wait)) return nullptr;
    // Nothing maps, moves or unmaps between the walk of the tree and the read of the pixels.
    ServerGrab grab(display);
    foreign = foreign_areas(connection, window);
    ErrorTrap trap(display);
    int x = 0, y = 0;
    Window child = 0;
    XWindowAttributes frame_attributes{};
    if (!XGetWindowAttributes(display, *frame, &frame_attributes) ||
        !XTranslateCoordinates(display, window, *frame, 0, 0, &x, &y, &child) || trap.failed())
        return nullptr;
    // The pixmap includes the frame's border; the window sits at its offset inside.
    const int border = frame_attributes.border_width;
    const int pixmap_width = frame_attributes.width + 2 * border;
    const int pixmap_height = frame_attributes.height + 2 * border;
    const int left = std::max(0, x + border), top = std::max(0, y + border);
    const int width = std::min(attributes.width, pixmap_width - left);
    const int height = std::min(attributes.height, pixmap_height - top);
    Pixmap pixmap = XCompositeNameWindowPixmap(display, *frame);
    ImagePtr image;
    if (!trap.failed() && width > 0 && height > 0)
        image.reset(XGetImage(display, pixmap, left, top, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap));
    if (pixmap) XFreePixmap(display, pixmap);
    if (trap.failed()) return nullptr;
    return image;
}

Outcome<CapturedPixels> encode(const XImage& image, double x, double y, double width, double height) {
    BgrxView view{reinterpret_cast<const std::uint8_t*>(image.data), static_cast<std::uint32_t>(image.width),
                  static_cast<std::uint32_t>(image.height), static_cast<std::uint32_t>(image.bytes_per_line)};
    auto frame = encode_within_budget(view.width, view.height, [&](std::uint32_t w, std::uint32_t h) {
        return encode_jpeg(view, w, h);
    });
    if (!frame) return std::unexpected(std::move(frame.error()));
    return CapturedPixels{std::move(frame->jpeg), x, y, width, height, frame->width, frame->height};
}

// The pixels of another client's windows inside ours are no part of the grant: a flat grey,
// which tells the reader something is there and shows nothing of it.
void blank_areas(XImage& image, const std::vector<WindowArea>& areas) {
    constexpr std::uint32_t grey = 0x00808080;
    for (const auto& area : areas) {
        const int left = std::max(0, area.x), top = std::max(0, area.y);
        const int right = std::min(image.width, area.x + area.width);
        const int bottom = std::min(image.height, area.y + area.height);
        for (int row = top; row < bottom; ++row) {
            auto* line = reinterpret_cast<std::uint32_t*>(image.data + static_cast<std::ptrdiff_t>(row) * image.bytes_per_line);
            std::fill(line + left, line + std::max(left, right), grey);
        }
    }
}

// Xvfb and ordinary true-colour screens give 32 bits per pixel, little-endian BGRX.
bool is_bgrx(const XImage& image) {
    return image.data && image.bits_per_pixel == 32 && image.byte_order == LSBFirst && image.width > 0 &&
           image.height > 0;
}

} // namespace

Outcome<CapturedPixels> X11Desktop::capture_pixels(const CaptureTarget& target) {
    Connection& connection = *m_connection;
    Display* display = connection.display();

    if (std::holds_alternative<FullScreenTarget>(target)) {
        const Bounds screen = main_display_bounds();
        ErrorTrap trap(display);
        ImagePtr image(XGetImage(display, connection.root(), static_cast<int>(screen.x), static_cast<int>(screen.y),
                                 static_cast<unsigned>(screen.width), static_cast<unsigned>(screen.height), AllPlanes,
                                 ZPixmap));
        if (trap.failed() || !image || !is_bgrx(*image))
            return refuse(codes::capture_unavailable, std::string(screen_unavailable));
        return encode(*image, screen.x, screen.y, screen.width, screen.height);
    }

    const auto& window = std::get<WindowTarget>(target);
    const auto id = static_cast<Window>(window.window_id);
    XWindowAttributes attributes{};
    {
        ErrorTrap trap(display);
        if (window.window_id <= 0 || !XGetWindowAttributes(display, id, &attributes) || trap.failed())
            return window_gone(window.window_id);
    }
    if (attributes.map_state != IsViewable || attributes.width <= 0 || attributes.height <= 0)
        return window_gone(window.window_id);

    std::optional<std::vector<WindowArea>> foreign;
    ImagePtr image = read_window(connection, *m_redirected, id, attributes, foreign);
    if (!image || !is_bgrx(*image)) return window_gone(window.window_id);
    if (!foreign) return refuse(codes::capture_unavailable, fill(foreign_tree, {std::to_string(window.window_id)}));
    blank_areas(*image, *foreign);
    return encode(*image, window.bounds.x, window.bounds.y, window.bounds.width, window.bounds.height);
}

} // namespace norvalesk::gate::computer::x11
