// headview-shot as a whole: the command line read, the folder entered, the
// frame drawn by the viewer's own code and written as a PNG picture, and
// what keeps it from showing the whole folder told. Returns the exit status.
#pragma once

int runHeadviewShot(int argc, char** argv);
