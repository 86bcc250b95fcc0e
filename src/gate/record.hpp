#pragma once

#include "gate/catalog.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace norvalesk::gate {

enum class Platform : std::uint8_t { Macos, Windows, Other };
enum class ProbeOutcome : std::uint8_t { Worked, DidNotWork };

[[nodiscard]] std::string_view platform_name(Platform platform);
[[nodiscard]] std::string_view outcome_name(ProbeOutcome outcome);

// Records say which kind of machine they were taken on; this build runs on Linux.
inline constexpr Platform this_platform = Platform::Other;

// The audio a probe kept in the gate store.
struct SavedAudio {
    std::string file_name;
    std::filesystem::path wav_path;
    std::uint64_t duration_ms = 0;
};

struct ProbeSuccess {
    std::string evidence;
    std::optional<SavedAudio> audio;
};

// A probe's result: what it observed, or why it did not work.
using ProbeResult = Result<ProbeSuccess>;

struct ProbeRecord {
    Platform platform = this_platform;
    Capability capability = Capability::Microphone;
    ProbeOutcome outcome = ProbeOutcome::DidNotWork;
    std::string evidence;
    std::optional<std::string> audio_path;
    std::string recorded_at;

    [[nodiscard]] OrderedJson to_json() const;
};


// The texts of the store's failure kinds.
[[nodiscard]] std::string io_error_text(std::string_view cause);
[[nodiscard]] std::string wav_error_text(std::string_view cause);
[[nodiscard]] std::string json_error_text(std::string_view cause);

// Creates the folder with its missing ancestors (an existing one is fine).
[[nodiscard]] Status create_store_folder(const std::filesystem::path& folder);

// Appends one line (the text and a line feed) to the file in one write, creating it when
// missing and never truncating it, so concurrent appends never interleave.
[[nodiscard]] Status append_line(const std::filesystem::path& file, std::string_view line);

// Serialises compactly, or the store's JSON failure text.
[[nodiscard]] Result<std::string> serialise(const OrderedJson& json);

namespace record {

// Builds the record of a finished probe and appends it to "records.jsonl" in the gate store.
// Never fails: a store failure is noted at the end of the record's evidence.
[[nodiscard]] ProbeRecord finish(Capability capability, ProbeResult result);

// Runs a probe body and finishes its record. A body that throws becomes a record that did not
// work, so whoever waits for the record always gets one.
[[nodiscard]] ProbeRecord run_and_finish(Capability capability, const std::function<ProbeResult()>& body);

} // namespace record

} // namespace norvalesk::gate
