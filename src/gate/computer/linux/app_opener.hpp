#pragma once

#include "gate/computer/failures.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace norvalesk::gate::computer::x11 {

// Opens applications by their desktop-file id (the "bundle id" the window list reports), with
// or without the ".desktop" ending, through GIO.
class AppOpener {
public:
    // `display_name` is handed to the started application; empty keeps $DISPLAY.
    explicit AppOpener(std::string display_name = {}, std::chrono::milliseconds bound = std::chrono::seconds(10));

    // "unknown_application" at once when no desktop file has the id; "open_failed" when the
    // launch is refused; "setup_timeout" when it has not answered within the bound (the
    // application may still open later).
    [[nodiscard]] Outcome<void> open(const std::string& desktop_id) const;

private:
    std::string m_display_name;
    std::chrono::milliseconds m_bound;
};

// What one launch attempt answers: nothing on success, else the refusal's text.
using LaunchAnswer = std::optional<std::string>;

// Runs `launch` on a thread of its own and waits at most `bound` for its answer; a late answer
// is dropped. Nothing within the bound: "setup_timeout" with `timeout_message`.
[[nodiscard]] Outcome<void> await_launch(std::function<LaunchAnswer()> launch, std::chrono::milliseconds bound,
                                         const std::string& timeout_message);

} // namespace norvalesk::gate::computer::x11
