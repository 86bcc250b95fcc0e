#pragma once

#include "support/result.hpp"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace norvalesk::meetings::wav {

enum class RepairOutcome {
    Repaired,         // both lengths rewritten from the file's size
    Missing,          // no file, or its metadata cannot be read: left alone
    TooShort,         // shorter than a header: nothing was recorded
    NotWav,           // not a RIFF/WAVE file: left alone
    UnexpectedLayout, // no whole data chunk header: left alone
};

struct WavRepair {
    RepairOutcome outcome = RepairOutcome::Missing;
    std::int64_t duration_ms = 0;
};

// Why a file was left alone, for NotWav and UnexpectedLayout.
[[nodiscard]] std::string_view describe(RepairOutcome outcome);

// Repairs the header of a recording whose process ended before closing it: the RIFF and data
// lengths are rewritten in place from what reached the disk and no other byte of a recording
// is touched. A file too short to hold a header was cut off before its first block reached
// the disk; when its bytes are a start of our own header it is completed as an empty
// recording. The error texts are those of reading and writing the file.
[[nodiscard]] Result<WavRepair> repair_interrupted(const std::filesystem::path& path);

} // namespace norvalesk::meetings::wav
