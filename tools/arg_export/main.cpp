// arg-export: writes what the viewer draws of a model folder as glTF, OBJ,
// Collada or another format that the Open Asset Import Library writes.
#include "tools/arg_export/run.h"

int main(int argc, char** argv) { return runArgExport(argc, argv); }
