// The driver's own check: this target reads past its buffer only for inputs starting "FUZ!",
// which the mutations must reach from the seed "FU" and report with the input kept.
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || data[0] != 'F') return 0;
    if (size < 2 || data[1] != 'U') return 0;
    if (size < 3 || data[2] != 'Z') return 0;
    if (size < 4 || data[3] != '!') return 0;
    auto* copy = static_cast<std::uint8_t*>(std::malloc(4));
    std::memcpy(copy, data, 4);
    volatile std::uint8_t past = copy[size < 64 ? 4 : 3];
    std::free(copy);
    return past;
}
