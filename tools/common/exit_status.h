// Exit statuses the companion tools share, so a script can tell bad usage,
// unreadable input and bad data apart whichever tool it runs.
#pragma once

#ifndef HEADVIEW_VERSION
#define HEADVIEW_VERSION "0"
#endif

constexpr int kExitOk = 0;
constexpr int kExitBadData = 1;
constexpr int kExitUsage = 2;
constexpr int kExitUnreadable = 3;
constexpr int kExitCannotWrite = 4;
// Only the tool that draws: no X display, or no usable OpenGL; or the X
// display given took the connection but did not answer in time.
constexpr int kExitNoDisplay = 5;
constexpr int kExitDisplayTimeout = 6;
