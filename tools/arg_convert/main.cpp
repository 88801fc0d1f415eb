// arg-convert: makes a folder that the viewer shows out of a mesh file in
// any format that the Open Asset Import Library reads.
#include "tools/arg_convert/run.h"

int main(int argc, char** argv) { return runArgConvert(argc, argv); }
