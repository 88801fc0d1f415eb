// The user's controls: Esc ends the program, the arrows turn the head.
#pragma once

constexpr int kEscapeKey = 27;
constexpr float kYawLimit = 30.0f;
constexpr float kPitchUpLimit = 15.0f;
constexpr float kPitchDownLimit = -10.0f;

void onKey(unsigned char key, int x, int y);
void onSpecialKey(int key, int x, int y);

// Steps headYaw or headPitch for an arrow key within its limits; true when
// the key is an arrow, whose frame is redrawn even at a limit.
bool turnHead(int key);
