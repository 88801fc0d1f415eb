# The one X server the scripts run their OpenGL programs on: Xvfb on a free
# display. Sourced by test.sh, run.sh, bench/run.sh and fuzz/run.sh.
#   in_xvfb COMMAND [ARG...]
# The screen (the same as tools/display/x_server.h gives the tests) holds the
# viewer's 1280 by 1024 window with room to spare; -noreset keeps it up
# between clients, for runs that start one program after another.
in_xvfb() {
    xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" "$@"
}
