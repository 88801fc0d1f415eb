// The glTF reader's own code, built once, reading files only through the
// callbacks the import gives it and leaving images undecoded.
#include <fstream>

#define TINYGLTF_IMPLEMENTATION
#include <tiny_gltf.h>
