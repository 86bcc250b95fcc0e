// A recording's bytes as found on disk after a crash: repaired, then read.
#include "fuzz_check.hpp"
#include "meetings/wav_file.hpp"
#include "meetings/wav_repair.hpp"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace norvalesk::meetings::wav;

namespace {

// One folder per process, removed at exit; in memory where the system offers it, since every
// run writes the file anew.
struct Scratch {
    std::filesystem::path folder = (std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                              : std::filesystem::temp_directory_path())
                                   / ("norvalesk-fuzz-wav-" + std::to_string(::getpid()));
    std::filesystem::path file = folder / "meeting.wav";
    Scratch() { std::filesystem::create_directories(folder); }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Scratch scratch;
    const auto& path = scratch.file;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        FUZZ_CHECK(out.good());
    }
    auto before = read_float_wav(path);
    auto repair = repair_interrupted(path);
    FUZZ_CHECK(repair.has_value());
    auto after = read_float_wav(path);
    if (repair->outcome == RepairOutcome::Repaired) {
        FUZZ_CHECK(repair->duration_ms >= 0);
        // A repair only rewrites lengths: what could be read before still reads the same samples.
        if (before && after) FUZZ_CHECK(before->samples.size() <= after->samples.size());
    } else if (repair->outcome != RepairOutcome::TooShort) {
        FUZZ_CHECK(std::filesystem::file_size(path) == size);
    }
    return 0;
}
