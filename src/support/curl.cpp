/*
 * Prepares libcurl handles and judges addresses by scheme and host. The two halves are separate:
 * new_handle sees no address, so the clear-text rule holds only where a caller passes its address
 * through url_parts and transport_allowed.
 */
#include "support/curl.hpp"

#include "support/loopback.hpp"
#include "support/text.hpp"

#include <cstdlib>
#include <utility>

namespace norvalesk::support::curl {

namespace {

Status ensure_started() {
    // A function-local static runs once even when threads race here; a failed start is remembered
    // and reported to each later caller.
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK) return failure(concat("libcurl could not start: ", curl_easy_strerror(result)));
    return {};
}

} // namespace

Result<EasyHandle> new_handle() {
    NV_TRY_STATUS(ensure_started());
    EasyHandle handle(curl_easy_init(), curl_easy_cleanup);
    if (!handle) return failure("libcurl could not make a request");
    curl_easy_setopt(handle.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for timeouts, which is unsuitable in a process with several
    // threads.
    curl_easy_setopt(handle.get(), CURLOPT_NOSIGNAL, 1L);
    // A variable set to an empty string counts as unset.
    if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file) curl_easy_setopt(handle.get(), CURLOPT_CAINFO, file);
    if (const char* dir = std::getenv("SSL_CERT_DIR"); dir && *dir) curl_easy_setopt(handle.get(), CURLOPT_CAPATH, dir);
    return handle;
}

Result<UrlParts> url_parts(std::string_view url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
    if (!handle) return failure("out of memory");
    // With no flags libcurl does not guess a scheme, so "example.com/x" is refused.
    if (curl_url_set(handle.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK)
        return failure(concat("not a valid address: ", url));
    UrlParts parts;
    for (auto [part, out] : {std::pair{CURLUPART_SCHEME, &parts.scheme}, std::pair{CURLUPART_HOST, &parts.host}}) {
        char* value = nullptr;
        if (curl_url_get(handle.get(), part, &value, 0) != CURLUE_OK) return failure(concat("not a valid address: ", url));
        *out = value;
        // libcurl allocated the string and the caller must release it, hence the copy first.
        curl_free(value);
    }
    return parts;
}

bool transport_allowed(const UrlParts& parts) {
    return parts.scheme == "https" || (parts.scheme == "http" && is_loopback_host(parts.host));
}

} // namespace norvalesk::support::curl
