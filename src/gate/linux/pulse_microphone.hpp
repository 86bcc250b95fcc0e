#pragma once

#include "gate/capture.hpp"

namespace norvalesk::gate::pulse {

// The sound server as the microphone's audio library: its default source is the default
// input device.
class PulseAudioHost final : public capture::AudioHost {
public:
    [[nodiscard]] std::unique_ptr<capture::InputDevice> default_input_device() override;
    [[nodiscard]] std::string_view platform_hint() const override;
};

} // namespace norvalesk::gate::pulse
