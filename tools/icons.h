// The program's icons, cut from a picture of the pile: the square around
// what is not background, with a margin, where the background that reaches
// the square's edge becomes transparent, scaled down to each icon size by
// exact area averaging. Integer arithmetic throughout, so the same picture
// gives the same icons, byte for byte, on every machine. Used by the
// pictures tool and the icon files tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Color.h"

// Writes DIR/<n>x<n>/apps/<appId>.png for every size in ICON_SIZES, making
// the directories, from the `side` x `side` picture `pixels` (row after row)
// whose background colour is `background`. Prints each file it writes; false,
// with a message on standard error, on any failure.
bool WriteIcons(const Color* pixels, int side, Color background, const std::string& dir,
                const std::string& appId);

// `pixels` (straight alpha, `side` x `side`, row after row) scaled to `size`
// x `size` by exact area averaging, the colours weighted by their alpha so
// that transparent pixels lend the edge no colour of their own: RGBA bytes,
// row after row.
std::vector<std::uint8_t> ScaleIcon(const Color* pixels, int side, int size);

// The sizes the desktop's icon theme gets, in pixels.
constexpr int ICON_SIZES[] = {48, 64, 128, 256};
