// What keeps the picture from showing the whole folder, told on standard error.
#pragma once

#include <map>
#include <string>

// Texture names that drawn faces bind but that hold no image after the
// load, each with the number of faces that use it. Needs the frame's context.
std::map<int, int> namesWithoutImage();

struct RenderedFrame;

// Writes a line for each reason the folder does not show completely: the
// model did not load, faces were skipped, or faces had no image. Returns
// kExitIncomplete when there is any, else kExitOk.
int reportIncomplete(const std::string& folder, const RenderedFrame& frame);
