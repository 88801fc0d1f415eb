#pragma once

// Deepest nesting of the node tree that the reader accepts; a file nested
// deeper loads with result 1. Real heads nest a few dozen levels at most, and
// at this depth reading and releasing stay far below the main thread's stack.
constexpr int kMaxNodeDepth = 1024;
