/*
 * Fetches one URL with libcurl and streams a successful body into the caller's sink. http_get runs
 * one transfer per redirect hop on the same handle; during each, on_header fills an Exchange with
 * the status and range start, and on_body hands bytes to the sink once that status is 2xx. The
 * callbacks cannot return an error text through libcurl, so they leave it in the Exchange, which
 * http_get reads after the transfer to name the stage that failed.
 */
#include "meetings/model_http.hpp"

#include "support/curl.hpp"
#include "support/text.hpp"

#include <curl/curl.h>

#include <charconv>
#include <memory>

namespace norvalesk::meetings::models {

namespace {

// Counts redirects followed, not requests sent: hops 0 to 5 make up to six requests, and a
// redirect in answer to the sixth fails.
constexpr int max_redirects = 5;

// State of one request across its hops; reset at every status line.
struct Exchange {
    BodySink* sink = nullptr;
    long status = 0;
    std::optional<std::uint64_t> range_start;
    bool headers_done = false;
    bool begun = false;
    std::optional<std::string> sink_error;

    void reset_response() {
        status = 0;
        range_start.reset();
        headers_done = false;
    }
    [[nodiscard]] bool is_success() const { return status >= 200 && status < 300; }
    Status begin() {
        begun = true;
        return sink->begin({status, range_start});
    }
};

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// libcurl passes one header line at a time without a terminating NUL, so parsing stays within the
// given length. Returning any count other than the one received would abort the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* opaque) {
    auto* exchange = static_cast<Exchange*>(opaque);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // One transfer can carry several heads, such as a 100 before the 200, and only the last
        // may count.
        exchange->reset_response();
        auto space = line.find(' ');
        if (space != std::string_view::npos) {
            long status = 0;
            std::from_chars(line.data() + space + 1, line.data() + line.size(), status);
            exchange->status = status;
        }
    } else if (line == "\r\n" || line == "\n") {
        exchange->headers_done = true;
    } else if (starts_with_nocase(line, "content-range:")) {
        auto value = line.substr(14);
        auto bytes = value.find("bytes ");
        if (bytes != std::string_view::npos) {
            std::uint64_t start = 0;
            auto first = value.data() + bytes + 6;
            auto [end, error] = std::from_chars(first, value.data() + value.size(), start);
            if (error == std::errc() && end != first && *end == '-') exchange->range_start = start;
        }
    }
    return size * count;
}

// Claiming all the bytes of an unwanted body lets the transfer end normally, so http_get can still
// act on its status.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* opaque) {
    auto* exchange = static_cast<Exchange*>(opaque);
    const auto bytes = size * count;
    // Bodies of redirects and refusals are not ours to keep.
    if (!exchange->is_success()) return bytes;
    if (!exchange->begun) {
        if (auto begun = exchange->begin(); !begun) {
            // The abort reaches http_get only as a generic curl write error, so the sink's own
            // text is kept here.
            exchange->sink_error = begun.error();
            return CURL_WRITEFUNC_ERROR;
        }
    }
    if (auto written = exchange->sink->write({data, bytes}); !written) {
        exchange->sink_error = written.error();
        return CURL_WRITEFUNC_ERROR;
    }
    return bytes;
}

// The buffer holds the more specific text but can stay empty; the code's general description then
// serves.
std::string curl_text(CURLcode code, const char* buffer) {
    return *buffer ? std::string(buffer) : std::string(curl_easy_strerror(code));
}

} // namespace

Status check_hub_address(std::string_view url) {
    if (support::curl::transport_allowed(NV_TRY(support::curl::url_parts(url)))) return {};
    return failure(concat("endereço recusado (https é exigido fora desta máquina): ", url));
}

std::expected<long, FetchFailure> http_get(const std::string& url, std::optional<std::uint64_t> range_from,
                                           BodySink& sink) {
    auto request_failure = [](std::string text) { return std::unexpected(FetchFailure{FetchStage::Request, std::move(text)}); };
    auto curl = support::curl::new_handle();
    if (!curl) return request_failure(curl.error());
    auto* handle = curl->get();

    // libcurl keeps a pointer to this list without copying it, so it must live until the last hop
    // is done.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
    // With range_from 1048576 the header is "Range: bytes=1048576-", sent again on every hop. A
    // server may ignore it, which the sink can tell from the status and range_start.
    if (range_from) {
        const auto range = concat("Range: bytes=", std::to_string(*range_from), "-");
        headers.reset(curl_slist_append(nullptr, range.c_str()));
        if (!headers) return request_failure("memória insuficiente");
    }
    char error_text[CURL_ERROR_SIZE] = {};
    Exchange exchange{&sink};
    // Redirects are followed here, hop by hop, so each target passes the address rule.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 20L);
    // No read time-out, but a peer that vanished is noticed.
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, 65536L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "Norvalesk-model-downloader");
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
    if (headers) curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

    std::string target = url;
    for (int hop = 0;; ++hop) {
        if (auto allowed = check_hub_address(target); !allowed) return request_failure(allowed.error());
        curl_easy_setopt(handle, CURLOPT_URL, target.c_str());
        error_text[0] = '\0';
        exchange.reset_response();
        const auto result = curl_easy_perform(handle);
        // Checked before the curl result, which would otherwise report the sink's refusal as a
        // failed body.
        if (exchange.sink_error) return std::unexpected(FetchFailure{FetchStage::Sink, *exchange.sink_error});
        if (result != CURLE_OK) {
            // Once a successful answer's head is in, a failure is the body's.
            const bool in_body = exchange.begun || (exchange.headers_done && exchange.is_success());
            return std::unexpected(FetchFailure{in_body ? FetchStage::Body : FetchStage::Request, curl_text(result, error_text)});
        }
        if (exchange.is_success()) {
            // An empty body never calls on_body, so the sink gets its head here.
            if (!exchange.begun) {
                if (auto begun = exchange.begin(); !begun) return std::unexpected(FetchFailure{FetchStage::Sink, begun.error()});
            }
            return exchange.status;
        }
        char* location = nullptr;
        // libcurl resolves a relative Location into the absolute URL given here. A 3xx without
        // one, as is usual for 304, fails below as a plain HTTP status.
        if (exchange.status >= 300 && exchange.status < 400 &&
            curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
            if (hop >= max_redirects)
                return request_failure(concat("mais de ", std::to_string(max_redirects), " redirecionamentos"));
            // Copied, because the handle owns location and the next transfer may free it.
            target = location;
            continue;
        }
        return request_failure(concat("HTTP ", std::to_string(exchange.status)));
    }
}

} // namespace norvalesk::meetings::models
