#pragma once

#include "gate/computer/accessibility.hpp"
#include "gate/computer/linux/ax_bus.hpp"
#include "gate/computer/linux/ax_handles.hpp"

#include <glib.h>

#include <atspi/atspi-constants.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Single reads of one AT-SPI object over the bus. None of them fails: a missing interface, a
// D-Bus error or a time-out gives an absent value, an empty list or none.
namespace norvalesk::gate::computer::ax::reads {

// The AX role name (empty when AT-SPI reports none or the object does not answer).
[[nodiscard]] std::string role(AtspiBus& bus, const ElementRef& element);
[[nodiscard]] bool is_secure(const std::string& role);
// Accessible name and description; present only when non-empty.
[[nodiscard]] std::optional<std::string> title(AtspiBus& bus, const ElementRef& element);
[[nodiscard]] std::optional<std::string> description(AtspiBus& bus, const ElementRef& element);
// The text of the Text interface, else the Value interface's number. Never call it for a
// secure field.
[[nodiscard]] std::optional<std::string> value(AtspiBus& bus, const ElementRef& element);
// Component extents in screen coordinates.
[[nodiscard]] std::optional<ElementFrame> frame(AtspiBus& bus, const ElementRef& element);
// The state set as AT-SPI's 64 bits (bit n is state n); empty when the object does not answer.
[[nodiscard]] std::uint64_t states(AtspiBus& bus, const ElementRef& element);
[[nodiscard]] inline bool holds(std::uint64_t states, AtspiStateType state) {
    return (states >> static_cast<unsigned>(state)) & 1u;
}
[[nodiscard]] inline bool has_state(AtspiBus& bus, const ElementRef& element, AtspiStateType state) {
    return holds(states(bus, element), state);
}
// In order. A widget that embeds another application's tree (a web view's page) lists no
// children yet counts them: they are then asked for one by one.
[[nodiscard]] std::vector<ElementRef> children(AtspiBus& bus, const ElementRef& element);
// Every application's root object has this path on the application's own bus name.
inline constexpr std::string_view application_root_path = "/org/a11y/atspi/accessible/root";
// The children of an object that counts `count` but lists none, by index (at most the bound).
inline constexpr std::int32_t embedded_children_bound = 16;
[[nodiscard]] std::vector<ElementRef> embedded_children(AtspiBus& bus, const ElementRef& element, std::int32_t count);
[[nodiscard]] std::optional<ElementRef> parent(AtspiBus& bus, const ElementRef& element);
[[nodiscard]] std::optional<std::int32_t> process_id(AtspiBus& bus, const ElementRef& element);
// The registered applications' root objects whose process is `pid` (all without one).
[[nodiscard]] std::vector<ElementRef> applications(AtspiBus& bus, std::optional<std::int32_t> pid = std::nullopt);
// The child whose extents hold the point, one level down; none at the bottom.
[[nodiscard]] std::optional<ElementRef> child_at(AtspiBus& bus, const ElementRef& element, double x, double y);
// Asks the object to take keyboard focus; whether it agreed.
bool grab_focus(AtspiBus& bus, const ElementRef& element);

// The same readings from replies already at hand (null: the call failed), for batched reads.
[[nodiscard]] std::optional<std::string> unboxed_string(GVariant* value);
[[nodiscard]] std::optional<ElementRef> reference(GVariant* pair);
[[nodiscard]] std::vector<std::string> interfaces_of(GVariant* reply);
[[nodiscard]] bool offers(const std::vector<std::string>& names, const char* interface);
[[nodiscard]] std::optional<ElementFrame> extents_of(GVariant* reply);
[[nodiscard]] std::uint64_t states_of(GVariant* reply);
[[nodiscard]] std::uint64_t state_bits(GVariant* words); // of type au
[[nodiscard]] std::vector<ElementRef> children_of(GVariant* reply);
[[nodiscard]] std::string role_name_of(guint32 atspi_role, std::uint64_t states);
[[nodiscard]] std::optional<std::string> number_text(GVariant* value);

} // namespace norvalesk::gate::computer::ax::reads
