#pragma once

// Deepest nesting of the node tree that the reader accepts; a file nested
// deeper loads with result 1. Reading and releasing recurse once per level.
// Measured on painted thread stacks (tests/model/node_depth_test.cpp), bytes
// of stack per level, reading / releasing: 144 / 48 optimised, 191 / 95 under
// AddressSanitizer, 271 / 79 unoptimised under AddressSanitizer. At this depth
// that is under 300 KiB, less than a twenty-fifth of the main thread's 8 MiB,
// while real heads nest a few dozen levels.
constexpr int kMaxNodeDepth = 1024;
