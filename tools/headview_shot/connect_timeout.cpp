/*
 * Arms SIGALRM for the object's lifetime, with a handler that writes a ready-made message and ends
 * the process.
 */
#include "tools/headview_shot/connect_timeout.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/headview_shot/options.h"

namespace {

// Made before the alarm is set: the handler only writes it and ends.
char message[512];
size_t messageLength = 0;

void onAlarm(int) {
    ssize_t ignored = ::write(STDERR_FILENO, message, messageLength);
    (void)ignored;
    ::_exit(kExitXTimeout);
}

}  // namespace

ConnectTimeout::ConnectTimeout(const char* display) {
    if (!display) return;
    const int length = std::snprintf(message, sizeof message, "%s: the X display %s did not answer within %d s\n",
                                     kProgram, display, kXConnectSeconds);
    // snprintf returns the length it wanted: 600 becomes 511, the characters the buffer really
    // holds.
    messageLength = length < 0 ? 0 : std::min(size_t(length), sizeof message - 1);
    struct sigaction alarm {};
    alarm.sa_handler = onAlarm;
    sigemptyset(&alarm.sa_mask);
    ::sigaction(SIGALRM, &alarm, nullptr);
    ::alarm(kXConnectSeconds);
    armed_ = true;
}

ConnectTimeout::~ConnectTimeout() {
    // With a null display nothing was set, so an alarm set elsewhere is not cancelled here.
    if (!armed_) return;
    ::alarm(0);
    ::signal(SIGALRM, SIG_DFL);
}
