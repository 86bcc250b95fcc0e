// The command channel's text messages and addresses: a request message is read, answered from
// its id the way the channel answers it, and the same bytes are taken as an address and a header.
#include "fuzz_check.hpp"
#include "gate/computer/channel_wire.hpp"

#include <cstdint>
#include <string>
#include <string_view>

using namespace norvalesk::gate::computer::channel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto frame = parse_request(text)) {
        // A message nested past the bound runs nothing.
        FUZZ_CHECK(!frame->too_deep || frame->args.is_null());
        auto success = success_payload(frame->id, frame->args);
        auto failure = error_payload(frame->id, "invalid_request", first_characters(text));
        FUZZ_CHECK(!success.empty() && !failure.empty());
        AnswerCache cache;
        cache.store(frame->id, success);
        FUZZ_CHECK(cache.find(frame->id) && *cache.find(frame->id) == success);
        RequestQueue queue;
        FUZZ_CHECK(queue.accept(*frame) == RequestQueue::Accepted::RunNow);
        FUZZ_CHECK(queue.accept(*frame) == RequestQueue::Accepted::Duplicate);
        FUZZ_CHECK(!queue.finish(frame->id).has_value() && !queue.busy());
    }
    auto head = first_characters(text);
    FUZZ_CHECK(text.starts_with(head));
    if (auto url = parse_url(text)) {
        FUZZ_CHECK(url->target.starts_with('/'));
        (void)is_loopback_host(url->host);
        (void)host_of(text);
        (void)upgrade_headers(text, "dGhlIHNhbXBsZSBub25jZQ==", "token", std::string(head), std::nullopt);
    }
    (void)valid_header_value(text);
    return 0;
}
