/*
 * Finds the accessibility bus, connects to it and carries method calls to applications: singly, as
 * a batch, or as a pipeline whose replies queue further calls. A call checks m_hung, asks route
 * for a connection, then checks m_hung again, because route may itself meet a time-out. A
 * timed-out application stays in m_hung, and calls to it come back empty, until begin() clears the
 * set; call_direct notes its own time-outs in m_too_slow instead. These sets and the connection
 * map have no lock, so one thread at a time must use a bus.
 */
#include "gate/computer/linux/ax_bus.hpp"

#include "gate/computer/linux/ax_interfaces.hpp"

#include <cstdlib>

namespace norvalesk::gate::computer::ax {

namespace {

constexpr int lookup_timeout_ms = 3000;

// Asks the session bus for the accessibility bus's address. An empty address counts as no answer,
// so the caller never tries to connect to one.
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
    // "&s" borrows the string from the reply, so it must be copied into the result before the
    // reply is released.
    const gchar* address = nullptr;
    g_variant_get(reply, "(&s)", &address);
    std::optional<std::string> result;
    if (address && *address) result.emplace(address);
    g_variant_unref(reply);
    return result;
}

// The message-bus flag makes GDBus register with the daemon and obtain a unique name; the peer
// connections opened in route go without it. Null on failure.
GDBusConnection* open_bus(const std::string& address) {
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_clear_error(&error);
    // With exit-on-close set, losing the accessibility bus would terminate the whole process.
    if (connection) g_dbus_connection_set_exit_on_close(connection, FALSE);
    return connection;
}

} // namespace

std::unique_ptr<AtspiBus> AtspiBus::connect(const std::optional<std::string>& x_root_address) {
    // The same order libatspi's clients use: the environment, the X root window, the session bus.
    std::optional<std::string> address;
    // A variable that is set but empty counts as unset, so the root window's address is still
    // tried.
    if (const char* variable = std::getenv("AT_SPI_BUS_ADDRESS"); variable && *variable) address.emplace(variable);
    if (!address) address = x_root_address;
    GDBusConnection* connection = address ? open_bus(*address) : nullptr;
    // The comparison with the first address avoids a second attempt at one that has just failed.
    // With no first address, whatever the session bus names is tried.
    if (!connection) {
        // A stale address on the root window (its bus is gone): ask the session bus.
        if (auto fresh = address_from_session_bus(); fresh && fresh != address) connection = open_bus(*fresh);
    }
    if (!connection) return nullptr;
    // From here the bus object owns the connection, so the early return below also closes its
    // reference. The constructor is private, which rules out make_unique.
    auto bus = std::unique_ptr<AtspiBus>(new AtspiBus(connection));
    // The registry must answer, or nothing can be listed.
    if (!bus->call({"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"}, interfaces::accessible,
                   "GetChildren", nullptr, "(a(so))", registry_start_timeout))
        return nullptr;
    return bus;
}

// Null entries stand for applications without a usable connection of their own and hold no
// reference.
AtspiBus::~AtspiBus() {
    for (auto& [name, direct] : m_direct)
        if (direct) g_object_unref(direct);
    g_object_unref(m_connection);
}

// Picks the connection for a name and sets `direct` when it is the application's own. A unique
// name such as ":1.42" can have one; "org.a11y.atspi.Registry" goes to the bus. The returned
// pointer is borrowed and must not be released by the caller.
GDBusConnection* AtspiBus::route(const std::string& bus_name, bool& direct) {
    direct = false;
    // The registry and the daemon have no connection of their own.
    if (!direct_connections || bus_name.empty() || bus_name[0] != ':') return m_connection;
    auto known = m_direct.find(bus_name);
    if (known == m_direct.end()) {
        GDBusConnection* connection = nullptr;
        GError* error = nullptr;
        // Sent straight over the bus connection, because going through call would lead back into
        // route.
        GVariant* reply = g_dbus_connection_call_sync(
            m_connection, bus_name.c_str(), "/org/a11y/atspi/accessible/root", interfaces::application,
            "GetApplicationBusAddress", nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
            static_cast<int>(call_timeout.count()), nullptr, &error);
        if (error) {
            if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) m_hung.insert(bus_name);
            g_clear_error(&error);
        }
        if (reply) {
            const gchar* address = nullptr;
            g_variant_get(reply, "(&s)", &address);
            if (address && *address) {
                // No message-bus flag here: the other end is the application itself, not a daemon
                // that hands out names.
                connection = g_dbus_connection_new_for_address_sync(
                    address, G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, nullptr, nullptr, &error);
                g_clear_error(&error);
                if (connection) g_dbus_connection_set_exit_on_close(connection, FALSE);
            }
            g_variant_unref(reply);
        }
        // A failed lookup or connection is stored as null as well, so each name is asked for its
        // address only once.
        known = m_direct.emplace(bus_name, connection).first;
    }
    // A closed direct connection (the application went away) falls back to the bus, which
    // answers for a vanished name at once.
    if (known->second && !g_dbus_connection_is_closed(known->second)) {
        direct = true;
        return known->second;
    }
    return m_connection;
}

Variant AtspiBus::call(const ElementRef& object, const char* interface, const char* method, GVariant* arguments,
                       const char* reply_type, std::chrono::milliseconds timeout) {
    if (m_hung.contains(object.bus)) {
        // Sending would have consumed the floating arguments. On a path that sends nothing, they
        // are sunk and released here instead.
        if (arguments) g_variant_unref(g_variant_ref_sink(arguments));
        return nullptr;
    }
    bool direct = false;
    GDBusConnection* connection = route(object.bus, direct);
    if (m_hung.contains(object.bus)) {
        if (arguments) g_variant_unref(g_variant_ref_sink(arguments));
        return nullptr;
    }
    GError* error = nullptr;
    // A peer connection has no daemon to route by name, so the destination is null there. A reply
    // that does not match the expected type is reported as an error and yields an empty result.
    GVariant* reply = g_dbus_connection_call_sync(connection, direct ? nullptr : object.bus.c_str(),
                                                  object.path.c_str(), interface, method, arguments,
                                                  G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE,
                                                  static_cast<int>(timeout.count()), nullptr, &error);
    if (error) {
        // Only a time-out marks the application hung; an error reply, such as for an unknown
        // method, shows that it still answers.
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) m_hung.insert(object.bus);
        g_error_free(error);
    }
    return Variant(reply);
}

Variant AtspiBus::call_direct(const ElementRef& object, const char* interface, const char* method,
                              const char* reply_type, std::chrono::milliseconds timeout) {
    // begin() does not clear m_too_slow, so a method noted there stays skipped for this
    // application across operations, while its other methods remain available.
    if (m_hung.contains(object.bus) || m_too_slow.contains({object.bus, method})) return nullptr;
    bool direct = false;
    GDBusConnection* connection = route(object.bus, direct);
    if (!direct || m_hung.contains(object.bus)) return nullptr;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection, nullptr, object.path.c_str(), interface, method, nullptr,
                                                  G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE,
                                                  static_cast<int>(timeout.count()), nullptr, &error);
    if (error) {
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) m_too_slow.emplace(object.bus, method);
        g_error_free(error);
    }
    return Variant(reply);
}

namespace {

// Lives on call_all's stack and is shared by the callbacks of that batch, so call_all may not
// return while `pending` is above zero.
struct Batch {
    std::vector<Variant>* replies;
    std::vector<std::string>* timed_out;
    std::size_t pending = 0;
};

// One per call sent, allocated by call_all and deleted in batch_reply. The index puts the reply in
// its request's slot, whatever order replies arrive in.
struct Pending {
    Batch* batch;
    std::size_t index;
    std::string bus;
};

// Runs inside call_all's own main-context iteration, on the same thread, so the shared batch needs
// no lock. Time-outs are only collected here; call_all moves them into m_hung.
void batch_reply(GObject* source, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (error) {
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) pending->batch->timed_out->push_back(pending->bus);
        g_error_free(error);
    }
    (*pending->batch->replies)[pending->index] = Variant(reply);
    --pending->batch->pending;
    delete pending;
}

// Enough to keep an application busy without flooding its socket.
constexpr std::size_t in_flight_limit = 256;

} // namespace

// Keeps at most in_flight_limit calls unanswered and tops up as replies arrive: of 300 requests,
// 256 go out first and the other 44 follow as slots free up.
std::vector<Variant> AtspiBus::call_all(std::vector<Request> requests) {
    std::vector<Variant> replies(requests.size());
    std::vector<std::string> timed_out;
    Batch batch{&replies, &timed_out};
    GMainContext* context = g_main_context_new();
    // GDBus delivers a reply to the context that was the thread's default when the call was made,
    // so this must be pushed before anything is sent. It also keeps other main loops from running
    // these callbacks.
    g_main_context_push_thread_default(context);
    std::size_t next = 0;
    while (next < requests.size() || batch.pending > 0) {
        while (next < requests.size() && batch.pending < in_flight_limit) {
            auto& request = requests[next];
            // The index advances even for a request that is then skipped, which leaves its slot
            // empty and later replies in their places.
            const std::size_t index = next++;
            bool direct = false;
            GDBusConnection* connection = m_hung.contains(request.object.bus) ? nullptr : route(request.object.bus, direct);
            if (!connection || m_hung.contains(request.object.bus)) {
                if (request.arguments) g_variant_unref(g_variant_ref_sink(request.arguments));
                continue;
            }
            ++batch.pending;
            g_dbus_connection_call(connection, direct ? nullptr : request.object.bus.c_str(), request.object.path.c_str(),
                                   request.interface, request.method, request.arguments,
                                   G_VARIANT_TYPE(request.reply_type), G_DBUS_CALL_FLAGS_NONE,
                                   static_cast<int>(call_timeout.count()), nullptr, batch_reply,
                                   new Pending{&batch, index, request.object.bus});
        }
        // This blocks until something happens, so it runs only while a reply is due. If the
        // remaining requests were all skipped, nothing would wake it.
        if (batch.pending > 0) g_main_context_iteration(context, TRUE);
        // Requests not yet sent to these applications are skipped from the next round on; those
        // already sent end by themselves.
        for (auto& bus : timed_out) m_hung.insert(std::move(bus));
        timed_out.clear();
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return replies;
}

Variant AtspiBus::property(const ElementRef& object, const char* interface, const char* name) {
    auto reply = call(object, interfaces::properties, "Get", g_variant_new("(ss)", interface, name), "(v)");
    if (!reply) return nullptr;
    GVariant* boxed = nullptr;
    // Unpacking gives `boxed` a reference of its own, so it outlives the reply it came from.
    g_variant_get(reply.get(), "(v)", &boxed);
    return Variant(boxed);
}

std::optional<std::int32_t> AtspiBus::process_of(const std::string& bus_name) {
    // The bus daemon answers this itself. Its name does not begin with a colon, so route keeps the
    // call on the bus connection.
    auto reply = call({"org.freedesktop.DBus", "/org/freedesktop/DBus"}, "org.freedesktop.DBus",
                      "GetConnectionUnixProcessID", g_variant_new("(s)", bus_name.c_str()), "(u)");
    if (!reply) return std::nullopt;
    guint32 pid = 0;
    g_variant_get(reply.get(), "(u)", &pid);
    if (pid == 0) return std::nullopt;
    return static_cast<std::int32_t>(pid);
}

// Carries one sent pipeline call until its reply. It points back to the pipeline, which must stay
// alive until its calls have finished; run ensures this by waiting for them.
struct PipelineCall {
    AtspiBus::Pipeline* pipeline;
    std::function<void(Variant)> on_reply;
    std::string bus;

    static void done(GObject* source, GAsyncResult* result, gpointer data) {
        // Takes ownership back from GLib, so the callback stays alive while it runs and is freed
        // afterwards.
        std::unique_ptr<PipelineCall> call(static_cast<PipelineCall*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (error) {
            if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) call->pipeline->m_timed_out.push_back(call->bus);
            g_error_free(error);
        }
        --call->pipeline->m_in_flight;
        // The callback gets an empty Variant when the call failed and must check for it. It may
        // call add, which only queues; run sends the new request on its next round.
        call->on_reply(Variant(reply));
    }
};

// Nothing is sent until run takes the request from the queue.
void AtspiBus::Pipeline::add(Request request, std::function<void(Variant)> on_reply) {
    m_waiting.emplace_back(std::move(request), std::move(on_reply));
}

// Sends from the queue and handles replies in turn until both are exhausted. `stop` is first asked
// after a round of sending, so some calls may go out even if it already holds.
void AtspiBus::Pipeline::run(const std::function<bool()>& stop) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    bool stopped = false;
    while (m_in_flight > 0 || (!m_waiting.empty() && !stopped)) {
        while (!stopped && !m_waiting.empty() && m_in_flight < in_flight_limit) {
            // The entry is moved out and removed first, because its callback may add to the same
            // queue.
            auto [request, on_reply] = std::move(m_waiting.front());
            m_waiting.pop_front();
            bool direct = false;
            GDBusConnection* connection =
                m_bus.m_hung.contains(request.object.bus) ? nullptr : m_bus.route(request.object.bus, direct);
            if (!connection || m_bus.m_hung.contains(request.object.bus)) {
                if (request.arguments) g_variant_unref(g_variant_ref_sink(request.arguments));
                // Unlike call_all, which leaves an empty slot, this reports the skipped call at
                // once, so a caller counting replies still gets one for it. Requests added here
                // are picked up by the same inner loop.
                on_reply(nullptr);
                continue;
            }
            ++m_in_flight;
            g_dbus_connection_call(connection, direct ? nullptr : request.object.bus.c_str(), request.object.path.c_str(),
                                   request.interface, request.method, request.arguments,
                                   G_VARIANT_TYPE(request.reply_type), G_DBUS_CALL_FLAGS_NONE,
                                   static_cast<int>(call_timeout.count()), nullptr, PipelineCall::done,
                                   new PipelineCall{this, std::move(on_reply), request.object.bus});
        }
        if (m_in_flight > 0) g_main_context_iteration(context, TRUE);
        for (auto& bus : m_timed_out) m_bus.m_hung.insert(std::move(bus));
        m_timed_out.clear();
        // Once true, this stays true and `stop` is not asked again. No more requests are sent, but
        // the outer loop goes on until the calls in flight have ended, and their callbacks still
        // run.
        stopped = stopped || stop();
    }
    // After a stop, requests left in the queue are dropped without their callbacks being called.
    m_waiting.clear();
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
}

} // namespace norvalesk::gate::computer::ax
