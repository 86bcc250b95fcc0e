#pragma once

#include "config/permissions.hpp"
#include "shell/gtk/main_loop.hpp"
#include "shell/invocation.hpp"

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace norvalesk::shell::gtk {

using InvocationRoute = std::function<void(Invocation, config::CallerOrigin)>;
using OpenLink = std::function<void(const std::string& address)>;

// Native half of the page bridge for one web view: takes each `invoke` message, turns it into an
// Invocation for the router and sends the answer back, which may come from any thread. A message
// counts as the app page's only when the view shows one of the app's pages and the message carries
// `key`, which only the script injected into that top-level page holds; any other frame is a stranger.
// The same script hands over the https links the person clicks in that page (`open_link_command`),
// which go to `open_link`.
class CommandBridge {
public:
    CommandBridge(WebKitWebView* view, WebKitUserContentManager* content, std::string window_label, std::string key,
                  std::shared_ptr<MainLoopQueue> queue, InvocationRoute route, OpenLink open_link);
    CommandBridge(const CommandBridge&) = delete;
    CommandBridge& operator=(const CommandBridge&) = delete;
    ~CommandBridge();

    static constexpr const char* handler_name = "norvalesk";
    static constexpr std::string_view open_link_command = "shell:open_link";

private:
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer self);
    void receive(JSCValue* value, WebKitScriptMessageReply* reply);
    void open_link(bool from_page, const Json& args, JSCValue* value, WebKitScriptMessageReply* reply);

    WebKitWebView* m_view;
    WebKitUserContentManager* m_content;
    std::string m_window_label;
    std::string m_key;
    std::shared_ptr<MainLoopQueue> m_queue;
    std::shared_ptr<const InvocationRoute> m_route;
    OpenLink m_open_link;
    gulong m_handler = 0;
};

} // namespace norvalesk::shell::gtk
