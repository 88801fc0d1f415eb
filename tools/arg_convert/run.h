// arg-convert as a whole: the command line read, the source imported in a
// child process, converted (decide, then build) and its folder written,
// the warnings and the summary printed. Returns the exit status.
#pragma once

int runArgConvert(int argc, char** argv);
