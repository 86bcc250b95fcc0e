#pragma once

// What the libcurl clients share: one global start, fresh handles that trust what the
// environment names, and the address rule for clear text.

#include "support/result.hpp"

#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>

namespace norvalesk::support::curl {

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// A fresh handle for http and https, without signals, trusting the system store or the one
// SSL_CERT_FILE / SSL_CERT_DIR name (tests bring their own CA this way).
[[nodiscard]] Result<EasyHandle> new_handle();

struct UrlParts {
    std::string scheme;
    std::string host;
};
[[nodiscard]] Result<UrlParts> url_parts(std::string_view url);

// https to anywhere; plain http only to this machine.
[[nodiscard]] bool transport_allowed(const UrlParts& parts);

} // namespace norvalesk::support::curl
