// A strip of a page that the system draws (Windows: GDI into a memory
// bitmap): white, black text in a monospaced face with each character in a
// column of its own, and black boxes; 32 bits a pixel, top row first. The
// receipt's PNG is drawn a strip at a time on it.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tplat {

class DrawnStrip {
 public:
  // width x rows pixels, its faces of an em of emPixels (twice that for tall
  // text, whose characters are tallWidth pixels wide).
  DrawnStrip(int width, int rows, int emPixels, int tallWidth);
  ~DrawnStrip();
  DrawnStrip(const DrawnStrip&) = delete;
  DrawnStrip& operator=(const DrawnStrip&) = delete;

  // Empty when the strip can be drawn on; else what it lacks.
  std::string fault() const;
  void Clear();
  // UTF-8 text with its baseline at y, each character advances[i] pixels on.
  void Text(const std::string& utf8, int y, const std::vector<int>& advances, bool bold, bool tall);
  void Box(long left, long top, long right, long bottom);
  // The pixels, with all that was drawn in them.
  const unsigned char* Pixels();

 private:
  struct Drawing;
  std::unique_ptr<Drawing> d_;
};

}  // namespace tplat
