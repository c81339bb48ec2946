// The window's own icon, built into the program so that it reads no file at
// run time: the 48 px icon of packaging/icons as ARGB8888 words (straight
// alpha, the word layout of Color), row after row. WindowIcon.cpp is made
// from that PNG by tools/icon_files.cpp (make pictures); make test checks
// that it still is what the tool makes. Used by Screen::Open.
#pragma once

#include <cstdint>

constexpr int WINDOW_ICON_SIDE = 48;
extern const std::uint32_t WINDOW_ICON[WINDOW_ICON_SIDE * WINDOW_ICON_SIDE];
