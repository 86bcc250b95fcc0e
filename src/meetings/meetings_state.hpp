#pragma once

namespace norvalesk::meetings {

// The meetings feature's shared state, registered with the shell at start-up. Its audio
// folder, library, model manager and recorder slot arrive with the recorder.
class MeetingsState {
public:
    virtual ~MeetingsState() = default;
};

} // namespace norvalesk::meetings
