// A bound on the wait for an X server: one that accepts the connection but
// never answers would otherwise hold the program for ever inside Xlib.
#pragma once

constexpr int kXConnectSeconds = 5;

// While it lives, the process ends after kXConnectSeconds with a sentence
// naming `display` and the exit status kExitXTimeout; a null display sets
// no bound (a server of the program's own, known to answer).
class ConnectTimeout {
public:
    explicit ConnectTimeout(const char* display);
    ~ConnectTimeout();
    ConnectTimeout(const ConnectTimeout&) = delete;
    ConnectTimeout& operator=(const ConnectTimeout&) = delete;

private:
    bool armed_ = false;
};
