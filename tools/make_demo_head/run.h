// make-demo-head as a whole: the command line read and the demo folder
// written. Returns the exit status.
#pragma once

int runMakeDemoHead(int argc, char** argv);
