#pragma once

#include "support/linux/x11.hpp"

namespace norvalesk::gate::computer::x11 {
using support::x11::no_xid;
using support::x11::x_false;
using support::x11::x_true;
} // namespace norvalesk::gate::computer::x11
