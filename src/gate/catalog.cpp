/*
 * Turns a capability into its text name and into a catalogue entry of name, label and command,
 * which to_json writes as an object. Both lookups are switches without a default, so a new
 * capability needs a case in each.
 */
#include "gate/catalog.hpp"

namespace norvalesk::gate {

OrderedJson ProbeCatalogEntry::to_json() const {
    OrderedJson json;
    json["capability"] = capability;
    json["label"] = label;
    json["command"] = command;
    return json;
}

std::string_view capability_name(Capability capability) {
    switch (capability) {
    case Capability::Microphone: return "microphone";
    case Capability::SystemAudio: return "system_audio";
    case Capability::Overlay: return "overlay";
    case Capability::Transcription: return "transcription";
    case Capability::Shortcuts: return "shortcuts";
    }
    return {};
}

ProbeCatalogEntry catalog_entry(Capability capability) {
    auto entry = [&](std::string_view label, std::string_view command) {
        return ProbeCatalogEntry{std::string(capability_name(capability)), std::string(label), std::string(command)};
    };
    // Commands do not follow from the capability names, so neither can be built from the other:
    // "shortcuts" goes with "gate_shortcut_probe".
    switch (capability) {
    case Capability::Microphone: return entry("Captura de microfone", "gate_microphone_probe");
    case Capability::SystemAudio: return entry("Captura de áudio de sistema", "gate_system_audio_probe");
    case Capability::Overlay: return entry("Overlay", "gate_overlay_probe");
    case Capability::Transcription: return entry("Transcrição", "gate_transcription_probe");
    case Capability::Shortcuts: return entry("Atalhos globais", "gate_shortcut_probe");
    }
    // A value outside the enumeration gives an entry of three empty strings.
    return {};
}

} // namespace norvalesk::gate
