// arg-info: tells what the viewer makes of a model folder or a model file,
// and why a folder does not show completely.
#include "tools/arg_info/run.h"

int main(int argc, char** argv) { return runArgInfo(argc, argv); }
