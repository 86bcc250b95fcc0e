#!/usr/bin/python3
"""Holds a key chord grabbed on the root window, as another application would, until stdin closes.

    hold_grab.py [KEYSYM MODIFIER...]   -> prints "held" once the server accepted the grab
    (default: y control shift; modifiers: control, shift, mod1)
"""
import ctypes
import sys

x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XStringToKeysym.restype = ctypes.c_ulong
x.XStringToKeysym.argtypes = [ctypes.c_char_p]
x.XKeysymToKeycode.restype = ctypes.c_ubyte
x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                       ctypes.c_int]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

display = x.XOpenDisplay(None)
if not display:
    sys.exit("no X display")
root = x.XDefaultRootWindow(display)
keysym, *names = sys.argv[1:] or ["y", "control", "shift"]
code = x.XKeysymToKeycode(display, x.XStringToKeysym(keysym.encode()))
lock, mod2 = 2, 16
modifiers = sum({"shift": 1, "control": 4, "mod1": 8}[name] for name in names)
for extra in (0, lock, mod2, lock | mod2):
    x.XGrabKey(display, code, modifiers | extra, root, 0, 1, 1)
x.XSync(display, 0)
print("held", flush=True)
sys.stdin.read()
