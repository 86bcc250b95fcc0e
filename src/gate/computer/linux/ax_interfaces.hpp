/*
 * Keeps the interface names as shared constants; text and value are also compared with the lists
 * that objects report, so a changed spelling would make those interfaces look absent.
 */
#pragma once

// The D-Bus names the accessibility code speaks to.
namespace norvalesk::gate::computer::ax::interfaces {

inline constexpr const char* accessible = "org.a11y.atspi.Accessible";
inline constexpr const char* application = "org.a11y.atspi.Application";
inline constexpr const char* cache = "org.a11y.atspi.Cache";
inline constexpr const char* component = "org.a11y.atspi.Component";
inline constexpr const char* text = "org.a11y.atspi.Text";
inline constexpr const char* value = "org.a11y.atspi.Value";
inline constexpr const char* properties = "org.freedesktop.DBus.Properties";

} // namespace norvalesk::gate::computer::ax::interfaces
