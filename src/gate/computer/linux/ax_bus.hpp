#pragma once

#include "gate/computer/linux/ax_handles.hpp"

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace norvalesk::gate::computer::ax {

// Owns one GLib reference.
struct VariantDeleter {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, VariantDeleter>;

// A private connection to the accessibility bus, spoken to directly with GDBus: libatspi keeps
// process-global caches and would dispatch its connections on the default GLib context, which
// is GTK's main loop here. Every call gives up after a short time-out, and an application that
// let one call time out is not asked again until `begin` (the next operation), so one hung
// application costs one time-out per operation.
class AtspiBus {
public:
    // Nothing when no accessibility bus can be found or reached. `x_root_address` is the
    // address published on the X root window, if any.
    [[nodiscard]] static std::unique_ptr<AtspiBus> connect(const std::optional<std::string>& x_root_address);
    ~AtspiBus();
    AtspiBus(const AtspiBus&) = delete;
    AtspiBus& operator=(const AtspiBus&) = delete;

    static constexpr std::chrono::milliseconds call_timeout{1000};

    void begin() { m_hung.clear(); }
    // Whether an application let a call of this operation time out.
    [[nodiscard]] bool hung(const std::string& bus_name) const { return m_hung.contains(bus_name); }

    // A method call; nothing on any error or a reply of another type. `arguments` is floating.
    [[nodiscard]] Variant call(const ElementRef& object, const char* interface, const char* method,
                               GVariant* arguments, const char* reply_type);
    // A property's value, unboxed from its variant; nothing on any error.
    [[nodiscard]] Variant property(const ElementRef& object, const char* interface, const char* name);
    // The process behind a name on the bus.
    [[nodiscard]] std::optional<std::int32_t> process_of(const std::string& bus_name);

private:
    explicit AtspiBus(GDBusConnection* connection) : m_connection(connection) {}
    GDBusConnection* m_connection;
    std::set<std::string> m_hung;
};

} // namespace norvalesk::gate::computer::ax
