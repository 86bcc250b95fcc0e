#!/usr/bin/python3
"""Prints, for a test that saw input go astray, what the X server holds now: the pointer's
position and state mask, the keys down, and whether another client has the pointer or the
keyboard grabbed (found by trying to grab them: only ever run after a failure).

    x_input_state.py   -> one line
"""
import ctypes
import sys

x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XQueryPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
x.XQueryKeymap.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
x.XKeycodeToKeysym.restype = ctypes.c_ulong
x.XKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int]
x.XKeysymToString.restype = ctypes.c_char_p
x.XKeysymToString.argtypes = [ctypes.c_ulong]
x.XGrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint, ctypes.c_int, ctypes.c_int,
                           ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
x.XUngrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
x.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

GRAB_STATUS = {0: "free", 1: "grabbed by another client", 2: "invalid time", 3: "not viewable", 4: "frozen"}

display = x.XOpenDisplay(None)
if not display:
    sys.exit("no X display")
root = x.XDefaultRootWindow(display)

ignored = ctypes.c_ulong()
root_x, root_y, unused = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
mask = ctypes.c_uint()
x.XQueryPointer(display, root, ctypes.byref(ignored), ctypes.byref(ignored), ctypes.byref(root_x),
                ctypes.byref(root_y), ctypes.byref(unused), ctypes.byref(unused), ctypes.byref(mask))

keymap = ctypes.create_string_buffer(32)
x.XQueryKeymap(display, keymap)
down = []
for code in range(8, 256):
    if keymap.raw[code // 8] & (1 << (code % 8)):
        name = x.XKeysymToString(x.XKeycodeToKeysym(display, code, 0))
        down.append(f"{code}:{name.decode() if name else '?'}")

pointer = x.XGrabPointer(display, root, 0, 0, 1, 1, 0, 0, 0)
if pointer == 0:
    x.XUngrabPointer(display, 0)
keyboard = x.XGrabKeyboard(display, root, 0, 1, 1, 0)
if keyboard == 0:
    x.XUngrabKeyboard(display, 0)
x.XSync(display, 0)

print(f"X now: pointer at {root_x.value},{root_y.value} state {mask.value:#x}; keys down: {' '.join(down) or 'none'}; "
      f"pointer {GRAB_STATUS.get(pointer, pointer)}, keyboard {GRAB_STATUS.get(keyboard, keyboard)}")
