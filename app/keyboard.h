// The user's controls: Esc ends the program, the arrows turn the head.
#pragma once

#include "model/view_pose.h"

constexpr int kEscapeKey = 27;

void onKey(unsigned char key, int x, int y);
void onSpecialKey(int key, int x, int y);

// Steps headYaw or headPitch for an arrow key within its limits; true when
// the key is an arrow, whose frame is redrawn even at a limit.
bool turnHead(int key);
