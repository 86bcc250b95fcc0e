/*
 * Declares the capabilities a probe can cover and the catalogue row that describes one.
 */
#pragma once

#include "support/json.hpp"

#include <array>
#include <string>
#include <string_view>

namespace norvalesk::gate {

enum class Capability { Microphone, SystemAudio, Overlay, Transcription, Shortcuts };

// The list is kept by hand: its size is deduced, but a capability added only to the enumeration is
// missed by code that walks this array.
inline constexpr std::array all_capabilities{Capability::Microphone, Capability::SystemAudio, Capability::Overlay,
                                             Capability::Transcription, Capability::Shortcuts};

struct ProbeCatalogEntry {
    std::string capability;
    std::string label;
    std::string command;

    [[nodiscard]] OrderedJson to_json() const;
};

std::string_view capability_name(Capability capability);

// The catalogue's row builder: one capability to its entry.
ProbeCatalogEntry catalog_entry(Capability capability);

} // namespace norvalesk::gate
