// headview-shot: renders one frame of a model folder exactly as the viewer
// draws it (the viewer's own scene set-up, texture table and renderer) and
// writes it as a PNG picture.
#include "tools/headview_shot/shot.h"

int main(int argc, char** argv) { return runHeadviewShot(argc, argv); }
