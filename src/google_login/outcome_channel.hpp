#pragma once

#include "support/one_shot.hpp"

#include <string>
#include <utility>

namespace norvalesk::google_login {

// What the server thread hands to the waiter: the posted ID token or the posted error.
struct RelayOutcome {
    enum class Kind { Token, Error };
    Kind kind = Kind::Error;
    std::string text;
};

using OutcomeSender = support::OneShotSender<RelayOutcome>;
using OutcomeReceiver = support::OneShotReceiver<RelayOutcome>;

inline std::pair<OutcomeSender, OutcomeReceiver> make_outcome_channel() { return support::make_one_shot<RelayOutcome>(); }

} // namespace norvalesk::google_login
