// The recording server's Range header. The first line is the file's size in decimal (1000
// without one), the rest the header's value.
#include "fuzz_check.hpp"
#include "shell/http_range.hpp"

#include <charconv>
#include <cstdint>
#include <string_view>

using namespace norvalesk::shell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::uint64_t file_size = 1000;
    std::string_view header = input;
    if (auto newline = input.find('\n'); newline != std::string_view::npos) {
        std::from_chars(input.data(), input.data() + newline, file_size);
        header = input.substr(newline + 1);
    }
    auto decision = decide_range(header, file_size);
    if (decision.outcome == RangeOutcome::Partial) {
        FUZZ_CHECK(decision.range.first <= decision.range.last);
        FUZZ_CHECK(decision.range.last < file_size);
        FUZZ_CHECK(decision.range.length() <= file_size);
    }
    FUZZ_CHECK(content_range_value(decision, file_size).starts_with("bytes "));
    return 0;
}
