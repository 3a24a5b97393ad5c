// A black and white PNG at 203 dpi from a page drawn a strip at a time:
// zlib compresses, the few chunks around it are written here. A receipt of
// a thousand items is far taller than one image may be, and memory stays
// that of one strip.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// The rows a strip holds.
inline constexpr int kStripRows = 1024;
// draw(top) draws rows [top, top + kStripRows) of the page and gives its
// 32-bit pixels (blue, green, red, unused), stride bytes a row; nullptr when
// it cannot. False when nothing was made.
bool WriteDrawnPng(int width, int height, std::size_t stride, const std::function<const unsigned char*(int top)>& draw,
                   std::string* out);
