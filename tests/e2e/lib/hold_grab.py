#!/usr/bin/python3
"""Holds Ctrl+Shift+Y grabbed on the root window, as another application would, until stdin closes.

    hold_grab.py   -> prints "held" once the server accepted the grab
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
code = x.XKeysymToKeycode(display, x.XStringToKeysym(b"y"))
control, shift, lock, mod2 = 4, 1, 2, 16
for extra in (0, lock, mod2, lock | mod2):
    x.XGrabKey(display, code, control | shift | extra, root, 0, 1, 1)
x.XSync(display, 0)
print("held", flush=True)
sys.stdin.read()
