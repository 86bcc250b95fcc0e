#pragma once

#include "gate/computer/linux/ax_handles.hpp"

#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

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
    // The registry is started on demand by the first call; on a loaded machine that takes longer
    // than a call may, and a bus given up at connection stays given up.
    static constexpr std::chrono::milliseconds registry_start_timeout{8000};
    // Whether applications' own connections are used; off only to measure the bus route.
    static inline std::atomic<bool> direct_connections{true};

    void begin() { m_hung.clear(); }
    // Whether an application let a call of this operation time out.
    [[nodiscard]] bool hung(const std::string& bus_name) const { return m_hung.contains(bus_name); }

    // A method call; nothing on any error or a reply of another type. `arguments` is floating.
    [[nodiscard]] Variant call(const ElementRef& object, const char* interface, const char* method,
                               GVariant* arguments, const char* reply_type,
                               std::chrono::milliseconds timeout = call_timeout);
    // A call over the application's own connection only, for what the bus daemon's route does
    // not answer (the cache interface); nothing when it offers none or on any error. A time-out
    // does not mark the application hung, since such answers grow with the application, but the
    // method is not asked of that application again.
    [[nodiscard]] Variant call_direct(const ElementRef& object, const char* interface, const char* method,
                                      const char* reply_type, std::chrono::milliseconds timeout);
    // A property's value, unboxed from its variant; nothing on any error.
    [[nodiscard]] Variant property(const ElementRef& object, const char* interface, const char* name);
    // The process behind a name on the bus.
    [[nodiscard]] std::optional<std::int32_t> process_of(const std::string& bus_name);

    // Many method calls at once: all are sent before the first reply is awaited, so a batch
    // costs about one round trip instead of one per call. Replies come back in request order,
    // each nothing on any error; a time-out marks the application hung as `call` does.
    struct Request {
        ElementRef object;
        const char* interface;
        const char* method;
        GVariant* arguments; // floating, or null
        const char* reply_type;
    };
    [[nodiscard]] std::vector<Variant> call_all(std::vector<Request> requests);

    // Calls whose replies may ask for further calls: every reply is handed to its callback as it
    // arrives, and what the callback adds is sent at once, so a walk down a tree keeps the
    // application busy instead of waiting a round trip per level. `run` returns when nothing is
    // left in flight, or once `stop` holds (calls still in flight then end with their time-out).
    class Pipeline {
    public:
        explicit Pipeline(AtspiBus& bus) : m_bus(bus) {}
        void add(Request request, std::function<void(Variant)> on_reply);
        void run(const std::function<bool()>& stop);

    private:
        friend struct PipelineCall;
        AtspiBus& m_bus;
        std::deque<std::pair<Request, std::function<void(Variant)>>> m_waiting;
        std::size_t m_in_flight = 0;
        std::vector<std::string> m_timed_out;
    };

private:
    explicit AtspiBus(GDBusConnection* connection) : m_connection(connection) {}
    // The application's own peer-to-peer connection when it offers one (no bus daemon in
    // between), else the bus; the answer is remembered per application.
    GDBusConnection* route(const std::string& bus_name, bool& direct);

    GDBusConnection* m_connection;
    std::set<std::string> m_hung;
    std::map<std::string, GDBusConnection*> m_direct; // null: the application offers none
    std::set<std::pair<std::string, std::string>> m_too_slow; // application, method
};

} // namespace norvalesk::gate::computer::ax
