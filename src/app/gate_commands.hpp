#pragma once

#include "gate/catalog.hpp"
#include "gate/record.hpp"
#include "support/json.hpp"

#include <functional>
#include <string_view>

namespace norvalesk::shell {
class Application;
}

namespace norvalesk::app::gate_commands {

// Runs a probe body and answers its record, appended to the gate store. A body that throws
// becomes a record that did not work, so the page always gets an answer.
[[nodiscard]] OrderedJson probe_record(gate::Capability capability, const std::function<gate::ProbeResult()>& body);

// The record of a probe command whose job could not even start.
[[nodiscard]] OrderedJson unrunnable(std::string_view command, std::string_view cause);

[[nodiscard]] OrderedJson microphone_probe();
[[nodiscard]] OrderedJson system_audio_probe();
// Runs the engine a recording would use: the development engine when switched on, the speech
// model when it is complete, else the stand-in that reports levels.
[[nodiscard]] OrderedJson transcription_probe(shell::Application& app);
[[nodiscard]] OrderedJson shortcut_probe(shell::Application& app);
[[nodiscard]] OrderedJson overlay_probe(shell::Application& app);

} // namespace norvalesk::app::gate_commands
