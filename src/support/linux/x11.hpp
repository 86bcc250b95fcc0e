#pragma once

// The one place that includes the X11 headers: their macros (None, Bool, Status, True, ...)
// would otherwise collide with ordinary C++ names. A file that also includes GDK's X headers
// includes them first: they still need the macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>

#undef None
#undef Bool
#undef Status
#undef True
#undef False
#undef Success
#undef Always
#undef CurrentTime
#undef DestroyAll
#undef KeyPress
#undef KeyRelease
#undef FocusIn
#undef FocusOut

namespace norvalesk::support::x11 {
inline constexpr unsigned long no_xid = 0;
inline constexpr int x_true = 1;
inline constexpr int x_false = 0;
inline constexpr unsigned long current_time = 0;
inline constexpr int key_press = 2;
inline constexpr int key_release = 3;
} // namespace norvalesk::support::x11
