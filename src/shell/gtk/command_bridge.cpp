#include "shell/gtk/command_bridge.hpp"

#include "shell/gtk/navigation_policy.hpp"
#include "support/json.hpp"
#include "support/text.hpp"

namespace norvalesk::shell::gtk {

namespace {

// The page's pending promise. Answered and released on the main thread only.
class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : m_reply(webkit_script_message_reply_ref(reply)), m_context(JSC_CONTEXT(g_object_ref(context))) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() {
        // Only reached off the main thread when the shell has shut down and the answer was dropped;
        // WebKit objects must not be released there, and the process is ending anyway.
        if (!on_main_thread()) return;
        webkit_script_message_reply_unref(m_reply);
        g_object_unref(m_context);
    }

    void answer(const Answer& answer) {
        if (answer.ok) {
            JSCValue* text = jsc_value_new_string(m_context, answer.text.c_str());
            webkit_script_message_reply_return_value(m_reply, text);
            g_object_unref(text);
        } else {
            webkit_script_message_reply_return_error_message(m_reply, answer.text.c_str());
        }
    }

private:
    WebKitScriptMessageReply* m_reply;
    JSCContext* m_context;
};

struct Message {
    std::string command;
    Json args;
    std::string key;
};

Result<Message> parse_message(JSCValue* value) {
    if (!jsc_value_is_string(value)) return failure("the bridge message is not a text");
    char* text = jsc_value_to_string(value);
    auto parsed = parse_bounded(text);
    g_free(text);
    if (parsed.too_deep)
        return failure(concat("the bridge message nests deeper than ", std::to_string(max_json_depth), " levels"));
    Json& message = parsed.value;
    // One lookup per field, and the parsed parts are moved out rather than copied.
    auto command = message.is_object() ? message.find("command") : message.end();
    if (command == message.end() || !command->is_string()) return failure("the bridge message has no command");
    Message out{std::move(command->get_ref<std::string&>()), Json::object(), {}};
    if (auto args = message.find("args"); args != message.end()) out.args = std::move(*args);
    if (auto key = message.find("key"); key != message.end() && key->is_string())
        out.key = std::move(key->get_ref<std::string&>());
    return out;
}

} // namespace

CommandBridge::CommandBridge(WebKitWebView* view, WebKitUserContentManager* content, std::string window_label,
                             std::string key, std::shared_ptr<MainLoopQueue> queue, InvocationRoute route,
                             OpenLink open_link)
    : m_view(view), m_content(content), m_window_label(std::move(window_label)), m_key(std::move(key)),
      m_queue(std::move(queue)), m_route(std::make_shared<const InvocationRoute>(std::move(route))),
      m_open_link(std::move(open_link)) {
    webkit_user_content_manager_register_script_message_handler_with_reply(m_content, handler_name, nullptr);
    m_handler = g_signal_connect(m_content, "script-message-with-reply-received::norvalesk", G_CALLBACK(on_message),
                                 this);
}

CommandBridge::~CommandBridge() {
    g_signal_handler_disconnect(m_content, m_handler);
    webkit_user_content_manager_unregister_script_message_handler(m_content, handler_name);
}

gboolean CommandBridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                   gpointer self) {
    static_cast<CommandBridge*>(self)->receive(value, reply);
    return TRUE;
}

void CommandBridge::receive(JSCValue* value, WebKitScriptMessageReply* reply) {
    auto message = parse_message(value);
    if (!message) {
        webkit_script_message_reply_return_error_message(reply, message.error().c_str());
        return;
    }
    const char* uri = webkit_web_view_get_uri(m_view);
    const bool from_page = uri && is_own_origin(uri) && !m_key.empty() && message->key == m_key;
    auto origin = from_page ? config::CallerOrigin::OwnPage : config::CallerOrigin::Other;
    if (message->command == open_link_command) {
        open_link(from_page, message->args, value, reply);
        return;
    }

    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
    auto invocation = std::make_shared<Invocation>(std::move(message->command), std::move(message->args),
                                                   m_window_label, Reply([queue = m_queue, pending](Answer answer) {
                              if (on_main_thread()) {
                                  pending->answer(answer);
                                  return;
                              }
                              queue->post([pending, answer = std::move(answer)] { pending->answer(answer); });
                          }));
    // The router runs from the loop, not inside WebKit's signal emission: a command may close the
    // window, and with it this view, or spin a loop of its own. The route is shared, not copied,
    // since the bridge may be gone by the time the work runs.
    m_queue->post([route = m_route, invocation, origin] { (*route)(std::move(*invocation), origin); });
}

// A link the person clicked in the top-level page; the script has already kept the engine from
// following it. Nobody else's links are opened, and only https ones.
void CommandBridge::open_link(bool from_page, const Json& args, JSCValue* value, WebKitScriptMessageReply* reply) {
    PendingReply pending(reply, jsc_value_get_context(value));
    auto url = args.is_object() ? args.find("url") : args.end();
    if (!from_page || url == args.end() || !url->is_string() || !is_browser_address(url->get_ref<const std::string&>())) {
        pending.answer({false, "link not opened"});
        return;
    }
    // Opened from the loop, as the router's commands are, and not inside WebKit's signal emission.
    m_queue->post([open = m_open_link, address = url->get<std::string>()] {
        if (open) open(address);
    });
    pending.answer({true, "null"});
}

} // namespace norvalesk::shell::gtk
