// A speech model's vocab.txt.
#include "fuzz_check.hpp"
#include "meetings/parakeet/vocabulary.hpp"

#include <cstdint>
#include <string_view>

using namespace norvalesk::meetings::parakeet;

// Both parsers get the same raw bytes, and rejected input passes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto vocabulary = parse_vocabulary(text);
    if (vocabulary) {
        // An accepted vocabulary can't be empty: with no texts, even blank_id 0 fails 0 < 0.
        FUZZ_CHECK(vocabulary->blank_id < vocabulary->texts.size());
        // Ids count from 0, hence the + 1.
        FUZZ_CHECK(vocabulary->texts.size() <= max_token_id + 1);
    }
    if (auto id = parse_token_id(text)) FUZZ_CHECK(!text.empty());
    return 0;
}
