/*
 * Opens the display connection first and passes its failure on, so a constructed desktop holds a
 * connection, which its redirected-window helper is built on.
 */
#include "gate/computer/linux/x11_desktop.hpp"

#include "gate/computer/linux/redirected_windows.hpp"

#include "gate/computer/linux/x11_connection.hpp"

namespace norvalesk::gate::computer::x11 {

Result<std::unique_ptr<X11Desktop>> X11Desktop::open(const std::string& display_name) {
    auto connection = NV_TRY(Connection::open(display_name));
    return std::unique_ptr<X11Desktop>(new X11Desktop(std::move(connection)));
}

X11Desktop::X11Desktop(std::unique_ptr<Connection> connection)
    : m_connection(std::move(connection)), m_redirected(std::make_unique<RedirectedWindows>(*m_connection)) {}

// Defined here because the header only forward-declares both owned types.
X11Desktop::~X11Desktop() = default;

} // namespace norvalesk::gate::computer::x11
