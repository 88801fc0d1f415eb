/*
 * Forks a child that becomes Xvfb, then blocks on a pipe until the server writes its display
 * number or closes its end. The destructor stops and reaps the child, unless release() has set
 * pid_ to -1.
 */
#include "tools/display/x_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

XServer::XServer(int width, int height, Lifetime lifetime) {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string fd = std::to_string(fds[1]);
    const char* end = lifetime == Lifetime::UntilDestroyed ? "-noreset" : "-terminate";
    pid_ = fork();
    if (pid_ < 0) {
        close(fds[0]);
        close(fds[1]);
        return;
    }
    if (pid_ == 0) {
        close(fds[0]);
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
        }
        // The server writes its display number to the pipe once it accepts
        // connections; it picks a free one itself.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", end,
               static_cast<char*>(nullptr));
        // Reached only when execlp fails; _exit leaves the parent's exit handlers and copied
        // output buffers alone.
        _exit(127);
    }
    // While the parent held a write end, a server that died without a number would leave the read
    // waiting for ever.
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
}

XServer::~XServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}
