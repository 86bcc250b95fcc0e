#pragma once

#include "gate/computer/failures.hpp"
#include "support/json.hpp"

#include <cstdint>
#include <string>

namespace norvalesk::gate::computer {

// The road to the browser extension; the browser bridge implements it.
class BrowserLane {
public:
    virtual ~BrowserLane() = default;

    // Runs one "browser." tool; the reply or failure passes to the service unchanged.
    [[nodiscard]] virtual Outcome<Json> execute(const std::string& tool, const Json& args) = 0;
    // A session tool succeeded on the channel connection of `generation`: mirror it, while that
    // connection is still the open one.
    virtual void note_frame(std::uint64_t generation, const std::string& tool, const Json& args) = 0;
    // The connection of that generation opened or ended; the bridge forgets its grant when the
    // connection that granted it ends.
    virtual void connection_opened(std::uint64_t generation) = 0;
    virtual void connection_ended(std::uint64_t generation) = 0;
};

} // namespace norvalesk::gate::computer
