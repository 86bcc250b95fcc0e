#include "gate/computer/linux/ax_bus.hpp"

#include <cstdlib>

namespace norvalesk::gate::computer::ax {

namespace {

constexpr int lookup_timeout_ms = 3000;

std::optional<std::string> address_from_session_bus() {
    GError* error = nullptr;
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!session) {
        g_clear_error(&error);
        return std::nullopt;
    }
    GVariant* reply = g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                  "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                                  G_DBUS_CALL_FLAGS_NONE, lookup_timeout_ms, nullptr, &error);
    g_object_unref(session);
    if (!reply) {
        g_clear_error(&error);
        return std::nullopt;
    }
    const gchar* address = nullptr;
    g_variant_get(reply, "(&s)", &address);
    std::optional<std::string> result;
    if (address && *address) result.emplace(address);
    g_variant_unref(reply);
    return result;
}

GDBusConnection* open_bus(const std::string& address) {
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_clear_error(&error);
    if (connection) g_dbus_connection_set_exit_on_close(connection, FALSE);
    return connection;
}

} // namespace

std::unique_ptr<AtspiBus> AtspiBus::connect(const std::optional<std::string>& x_root_address) {
    // The same order libatspi's clients use: the environment, the X root window, the session bus.
    std::optional<std::string> address;
    if (const char* variable = std::getenv("AT_SPI_BUS_ADDRESS"); variable && *variable) address.emplace(variable);
    if (!address) address = x_root_address;
    GDBusConnection* connection = address ? open_bus(*address) : nullptr;
    if (!connection) {
        // A stale address on the root window (its bus is gone): ask the session bus.
        if (auto fresh = address_from_session_bus(); fresh && fresh != address) connection = open_bus(*fresh);
    }
    if (!connection) return nullptr;
    auto bus = std::unique_ptr<AtspiBus>(new AtspiBus(connection));
    // The registry must answer, or nothing can be listed.
    if (!bus->call({"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"}, "org.a11y.atspi.Accessible",
                   "GetChildren", nullptr, "(a(so))"))
        return nullptr;
    return bus;
}

AtspiBus::~AtspiBus() { g_object_unref(m_connection); }

Variant AtspiBus::call(const ElementRef& object, const char* interface, const char* method, GVariant* arguments,
                       const char* reply_type) {
    if (m_hung.contains(object.bus)) {
        if (arguments) g_variant_unref(g_variant_ref_sink(arguments));
        return nullptr;
    }
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(m_connection, object.bus.c_str(), object.path.c_str(), interface,
                                                  method, arguments, G_VARIANT_TYPE(reply_type),
                                                  G_DBUS_CALL_FLAGS_NONE,
                                                  static_cast<int>(call_timeout.count()), nullptr, &error);
    if (error) {
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) m_hung.insert(object.bus);
        g_error_free(error);
    }
    return Variant(reply);
}

Variant AtspiBus::property(const ElementRef& object, const char* interface, const char* name) {
    auto reply = call(object, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", interface, name), "(v)");
    if (!reply) return nullptr;
    GVariant* boxed = nullptr;
    g_variant_get(reply.get(), "(v)", &boxed);
    return Variant(boxed);
}

std::optional<std::int32_t> AtspiBus::process_of(const std::string& bus_name) {
    auto reply = call({"org.freedesktop.DBus", "/org/freedesktop/DBus"}, "org.freedesktop.DBus",
                      "GetConnectionUnixProcessID", g_variant_new("(s)", bus_name.c_str()), "(u)");
    if (!reply) return std::nullopt;
    guint32 pid = 0;
    g_variant_get(reply.get(), "(u)", &pid);
    if (pid == 0) return std::nullopt;
    return static_cast<std::int32_t>(pid);
}

} // namespace norvalesk::gate::computer::ax
