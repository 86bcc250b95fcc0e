#pragma once

#include <glib.h>

#include <atspi/atspi-constants.h>

#include <string>

namespace norvalesk::gate::computer::ax {

enum class Lines { Single, Multiple };

// The AX role name the tools speak for an AT-SPI role; empty for a role AT-SPI calls invalid.
[[nodiscard]] std::string ax_role_name(AtspiRole role, Lines lines = Lines::Single);

} // namespace norvalesk::gate::computer::ax
