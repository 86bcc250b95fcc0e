// The sign-in relay's request reading, as its connection loop does it: the head byte by byte
// up to its end or the limit, then the header fields, the route, the body's text and its JSON.
#include "fuzz_check.hpp"
#include "google_login/http_request.hpp"
#include "support/json.hpp"
#include "support/utf8.hpp"

#include <cstdint>
#include <string>
#include <string_view>

using namespace norvalesk::google_login;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string head;
    std::size_t at = 0;
    bool complete = false;
    while (at < bytes.size()) {
        head += bytes[at++];
        if (head_complete(head)) {
            complete = true;
            break;
        }
        if (head.size() > max_head_bytes) return 0;
    }
    if (!complete) return 0;
    auto parsed = parse_head(head);
    if (!parsed) return 0;
    FUZZ_CHECK(!parsed->method.empty() && !parsed->target.empty());
    auto length = content_length(parsed->header_lines);
    if (length > max_body_bytes) return 0;
    auto body = bytes.substr(at, static_cast<std::size_t>(length));
    if (auto host = host_header(parsed->header_lines)) (void)host_allowed(*host, 8765);
    (void)route(parsed->method, parsed->target);
    auto text = norvalesk::support::to_utf8_lossy(body);
    // The decoded text is valid UTF-8: decoding it again changes nothing.
    FUZZ_CHECK(norvalesk::support::to_utf8_lossy(text) == text);
    // The body as the relay reads it: whatever is kept of it is bounded, so it dumps and reads back.
    auto post = norvalesk::parse_bounded(text);
    if (!post.value.is_discarded()) FUZZ_CHECK(norvalesk::Json::parse(post.value.dump()) == post.value);
    return 0;
}
