#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace norvalesk::gate::computer::x11 {

class Connection;

// Which X client made a window: the base of its ids. Windows another client puts inside a
// granted one (children, reparented or XEmbed windows) carry that client's base, not ours to
// touch or to show.
[[nodiscard]] unsigned long client_base(const Connection& connection, unsigned long window);

// The first window on the way down from `window` to the deepest one at a root pixel that another
// client made; none when every window there is `window`'s client's.
[[nodiscard]] std::optional<unsigned long> foreign_window_at(Connection& connection, unsigned long window, int x,
                                                            int y);

// A rectangle in the coordinates of the window it lies in.
struct WindowArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Where another client's viewable windows show inside `window`; none when the tree is deeper or
// larger than a window tree needs (then nothing can be said of its pixels).
[[nodiscard]] std::optional<std::vector<WindowArea>> foreign_areas(Connection& connection, unsigned long window);

// The first XEmbed plug (a window carrying _XEMBED_INFO) that another client has mapped inside
// `window`: `window`'s client may forward keys to it (XSendEvent) while the focus stays on its own
// window, which no focus check can see. None when there is none; an error when the tree is deeper
// or larger than the walk's bounds.
[[nodiscard]] std::expected<std::optional<unsigned long>, std::string> foreign_plug(Connection& connection,
                                                                                     unsigned long window);

// Bounds of the walk of a window's descendants.
inline constexpr int descendant_depth_limit = 32;
inline constexpr int descendant_count_limit = 2048;

} // namespace norvalesk::gate::computer::x11
