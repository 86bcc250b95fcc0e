#pragma once

#include "gate/transcriber.hpp"
#include "meetings/store.hpp"
#include "meetings/utterance_tracker.hpp"
#include "shell/application.hpp"

#include <string_view>
#include <vector>

namespace norvalesk::meetings::recorder {

// Transcribes one ended utterance from the side its channel names, stores it as a segment and
// tells the pages. Nothing here ends the recording: failures go to standard error or are dropped.
void finalize_utterance(shell::Application& app, MeetingStore& store, gate::engine::LocalTranscriber& engine,
                        std::string_view meeting_id, const vad::Utterance& utterance, std::vector<float> mic,
                        std::vector<float> system);

} // namespace norvalesk::meetings::recorder
