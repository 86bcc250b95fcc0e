#pragma once

#include "support/result.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace norvalesk::meetings::models {

// Clear-text http only to a loopback host; everything else must be https.
[[nodiscard]] Status check_hub_address(std::string_view url);

// The final answer's head, handed to the sink before its first body byte.
struct ResponseHead {
    long status = 0;
    std::optional<std::uint64_t> range_start; // from "Content-Range: bytes START-..."
};

class BodySink {
public:
    virtual ~BodySink() = default;
    [[nodiscard]] virtual Status begin(const ResponseHead& head) = 0;
    [[nodiscard]] virtual Status write(std::span<const char> chunk) = 0;
};

// Where a request failed: before a successful answer arrived, while its body streamed, or in
// the sink (whose own text is kept).
enum class FetchStage { Request, Body, Sink };

struct FetchFailure {
    FetchStage stage = FetchStage::Request;
    std::string text;
};

// One GET on a fresh client: connect time-out 20 s, no read or overall time-out, at most 5
// redirects, each hop checked with check_hub_address. Only a 2xx answer reaches the sink; any
// other final status fails at the request stage. Returns the final status.
[[nodiscard]] std::expected<long, FetchFailure> http_get(const std::string& url,
                                                         std::optional<std::uint64_t> range_from, BodySink& sink);

} // namespace norvalesk::meetings::models
