/*
 * Steers an engine download through its signals. take_download checks the request, then attaches a
 * DownloadState and three handlers: the destination handler claims a file and records it there,
 * the failure handler deletes that file, and the finish handler logs a success. The state hangs on
 * the download object itself and is freed with it.
 */
#include "shell/gtk/download_saver.hpp"

#include "shell/download_name.hpp"
#include "shell/gtk/navigation_policy.hpp"

#include <glib.h>

#include <cstdio>
#include <string>
#include <system_error>

namespace norvalesk::shell::gtk {

namespace {

constexpr const char* state_key = "norvalesk-download";

struct DownloadState {
    std::filesystem::path claimed; // empty until a file is claimed
    bool failed = false;
};

// Valid only after take_download has attached the state, since the lookup gives null for a
// download without it.
DownloadState& state_of(WebKitDownload* download) {
    return *static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), state_key));
}

const char* referrer_of(WebKitURIRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    const char* referrer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    return referrer ? referrer : "";
}

// The engine would otherwise save under the name it was given, wherever that points.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    // Claiming already creates the file, so each later exit from here must either record it or
    // remove it.
    auto claimed = claim_download_file(download_folder(), suggested ? suggested : "");
    if (!claimed) {
        std::fprintf(stderr, "[shell] download not saved: %s\n", claimed.error().c_str());
        webkit_download_cancel(download);
        return TRUE;
    }
    gchar* uri = g_filename_to_uri(claimed->c_str(), nullptr, nullptr);
    if (!uri) {
        // The claim is not in the state yet, so on_failed would not find this file. The error_code
        // overload keeps a failed removal from throwing into the engine's C code.
        std::error_code ignored;
        std::filesystem::remove(*claimed, ignored);
        std::fprintf(stderr, "[shell] download not saved: no address for %s\n", claimed->c_str());
        webkit_download_cancel(download);
        return TRUE;
    }
    state_of(download).claimed = *claimed;
    // The file is the empty one just claimed for this download: the engine writes into it.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    return TRUE;
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
    auto& state = state_of(download);
    state.failed = true;
    if (!state.claimed.empty()) {
        std::error_code ignored;
        std::filesystem::remove(state.claimed, ignored); // a partial file is no download
    }
    std::fprintf(stderr, "[shell] download failed: %s\n", error ? error->message : "");
}

// WebKit emits "finished" after "failed" too, so the flag keeps a failed download from being
// logged as saved.
void on_finished(WebKitDownload* download, gpointer) {
    const auto& state = state_of(download);
    if (!state.failed) std::fprintf(stderr, "[shell] download saved: %s\n", state.claimed.c_str());
}

} // namespace

std::filesystem::path download_folder() {
    if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); folder && *folder) return folder;
    return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

void take_download(WebKitDownload* download) {
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    // A refused download is cancelled before it gets state or handlers, so the callbacks above do
    // not run for it.
    if (!uri || !accepts_download(uri, request ? referrer_of(request) : "")) {
        std::fprintf(stderr, "[shell] download refused: %s\n", uri ? uri : "");
        webkit_download_cancel(download);
        return;
    }
    g_object_set_data_full(G_OBJECT(download), state_key, new DownloadState,
                           [](gpointer state) { delete static_cast<DownloadState*>(state); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

} // namespace norvalesk::shell::gtk
