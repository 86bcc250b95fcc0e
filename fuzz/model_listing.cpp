// The model hub's listing of a snapshot: only confined file entries come out.
#include "fuzz_check.hpp"
#include "meetings/model_listing.hpp"

#include <cstdint>
#include <string_view>

using namespace norvalesk::meetings::models;

// Feeds arbitrary text to the listing reader and checks each file it lets through; text that gives
// no listing ends the run without a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)is_confined_path(text);
    auto listing = read_listing(text);
    if (!listing) return 0;
    for (const auto& file : *listing) {
        FUZZ_CHECK(is_confined_path(file.path));
        if (file.sha256) {
            FUZZ_CHECK(file.sha256->size() == 64);
            // Uppercase hex digits fail too, so checksums must come out in one spelling.
            for (char c : *file.sha256) FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
        }
    }
    return 0;
}
