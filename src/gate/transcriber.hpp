#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace norvalesk::gate::engine {

// The one way the program turns audio into text on the machine. An engine is used by one
// thread at a time (it may move between threads), so implementations need no locking.
class LocalTranscriber {
public:
    virtual ~LocalTranscriber() = default;

    // A fixed display name; segments store it, so it never changes for an engine.
    [[nodiscard]] virtual std::string_view name() const = 0;

    // The text heard in the window, empty when nothing was recognised. There is no error
    // result: an engine that cannot transcribe says so in the text or gives an empty one.
    [[nodiscard]] virtual std::string transcribe_window(std::span<const float> samples, std::uint32_t sample_rate) = 0;
};

} // namespace norvalesk::gate::engine
