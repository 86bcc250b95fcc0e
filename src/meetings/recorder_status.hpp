#pragma once

#include "meetings/meetings_state.hpp"
#include "meetings/model_manager.hpp"
#include "support/json.hpp"

#include <optional>
#include <string>

namespace norvalesk::meetings {

// What `meetings_status` answers.
struct RecorderStatus {
    std::optional<std::string> active_id;
    bool engine_available = false;
    std::optional<std::string> engine_error; // none exactly when an engine is available
    ModelStatus model;

    [[nodiscard]] OrderedJson to_json() const;
};

// Whether a recording runs and whether a speech engine can be had. Never fails: a broken
// slot lock reads as no active recording.
[[nodiscard]] RecorderStatus meetings_status(MeetingsState& state);

} // namespace norvalesk::meetings
