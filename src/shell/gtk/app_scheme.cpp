#include "shell/gtk/app_scheme.hpp"

#include "shell/gtk/navigation_policy.hpp"

#include <libsoup/soup.h>

#include <cstdio>
#include <memory>
#include <string_view>

namespace norvalesk::shell::gtk {

namespace {

struct SchemeState {
    const config::AssetTable* assets;
    PagePolicy content_security_policy;
};

void finish_with_error(WebKitURISchemeRequest* request, GQuark domain, int code, const std::string& text) {
    GError* error = g_error_new_literal(domain, code, text.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

GInputStream* stream_of(std::string bytes) {
    auto* owned = new std::string(std::move(bytes));
    GBytes* data = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                              [](gpointer text) { delete static_cast<std::string*>(text); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
    g_bytes_unref(data);
    return stream;
}

void serve(WebKitURISchemeRequest* request, gpointer user_data) {
    const auto& state = *static_cast<const SchemeState*>(user_data);
    std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    if (!is_own_origin(uri)) {
        finish_with_error(request, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
        return;
    }
    // Still percent-encoded: the table decodes the path itself.
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto asset = state.assets->serve(path ? path : "");
    if (!asset) {
        std::fprintf(stderr, "[shell] cannot serve %s: %s\n", path ? path : "", asset.error().c_str());
        finish_with_error(request, G_IO_ERROR, G_IO_ERROR_FAILED, asset.error());
        return;
    }
    auto size = static_cast<gint64>(asset->bytes.size());
    std::string content_type(asset->content_type);
    // By the key served, so a fallback to the workspace page gets the workspace page's policy.
    std::string policy = content_type.starts_with("text/html") && state.content_security_policy
                             ? state.content_security_policy(asset->key)
                             : std::string();
    GInputStream* stream = stream_of(std::move(asset->bytes));
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type.c_str());
    if (!policy.empty()) soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    // The packed files change only with the executable; a stale cache would outlive an update.
    soup_message_headers_append(headers, "Cache-Control", "no-cache");
    webkit_uri_scheme_response_set_http_headers(response, headers); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

} // namespace

void register_app_scheme(WebKitWebContext* context, const config::AssetTable& assets,
                         PagePolicy content_security_policy) {
    auto* state = new SchemeState{&assets, std::move(content_security_policy)};
    std::string scheme(app_scheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, state,
                                           [](gpointer data) { delete static_cast<SchemeState*>(data); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    // Not registered as local: WebKit then treats the pages' own module scripts as cross-origin
    // loads and refuses them. No page of another scheme is ever shown, so nothing is lost.
}

} // namespace norvalesk::shell::gtk
