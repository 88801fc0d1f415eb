// A bound on the wait for an X server: one that accepts the connection but
// never answers would otherwise hold the program for ever inside Xlib.
#pragma once

constexpr int kXConnectSeconds = 5;

struct _XDisplay;

// What came of connecting to the X display that DISPLAY names.
struct DisplayConnection {
    _XDisplay* display = nullptr;  // null when none could be opened
    bool hasGlx = false;
    bool timedOut = false;  // no answer within kXConnectSeconds
};

// Connects to DISPLAY's server, trying again for a while (a server that is
// starting may not take connections yet), and asks it for GLX. With
// `bounded`, gives up after kXConnectSeconds: the connection is made on a
// thread of its own, which a server that never answers leaves waiting inside
// Xlib until the process ends; nothing here touches the display after that.
DisplayConnection connectDisplay(bool bounded);
