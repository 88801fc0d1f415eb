// make-demo-head OUTDIR: writes a demo model folder for the viewer, the model
// file head7.arg and its textures, all made procedurally.
#include "tools/make_demo_head/run.h"

int main(int argc, char** argv) { return runMakeDemoHead(argc, argv); }
