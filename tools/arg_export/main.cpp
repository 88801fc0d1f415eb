// arg-export: writes what the viewer draws of a model folder as glTF, OBJ,
// Collada, PLY or STL.
#include "tools/arg_export/run.h"

int main(int argc, char** argv) { return runArgExport(argc, argv); }
