#pragma once

#include <cstdint>
#include <optional>

namespace norvalesk::gate::computer::x11 {

class Connection;

// Watches the root's children while it lives: which ones were mapped or restacked. A window
// manager that holds a click back (a synchronous button grab) lets it through only after the
// server grab it was posted under has ended, and the server then sends it to whatever window
// shows at the pixel at that moment; a window that appeared there meanwhile may have taken it.
class StackingWatch {
public:
    explicit StackingWatch(Connection& connection);
    ~StackingWatch();
    StackingWatch(const StackingWatch&) = delete;
    StackingWatch& operator=(const StackingWatch&) = delete;

    // A top-level of another client than `window_id`'s that was mapped or raised since the
    // watch began and covers the root pixel.
    [[nodiscard]] std::optional<unsigned long> appeared_at(int x, int y, std::int64_t window_id);

private:
    Connection& m_connection;
};

} // namespace norvalesk::gate::computer::x11
