// The receipt's PNG on Windows, drawn by GDI into a memory bitmap a strip at
// a time: the system's own drawing, no cairo to carry into a till's process.
// The PDF is the project's own writer (pdf_writer.cpp).
#include <windows.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "lib/receipt/page_layout.h"
#include "lib/receipt/png_file.h"
#include "lib/receipt/writers.h"
#include "tools/platform/win32/utf16_text.h"

namespace {

struct GdiFree {
  void operator()(HDC dc) const { DeleteDC(dc); }
  void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
using MemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, GdiFree>;
using GdiObject = std::unique_ptr<std::remove_pointer_t<HGDIOBJ>, GdiFree>;

// The monospaced face the Linux receipt uses where it is installed, else the
// ones every Windows has; the first the system has by its own name, else
// whatever fixed-pitch face it picks.
GdiObject MonoFont(HDC dc, int emPixels, int charPixels, bool bold) {
  const auto make = [&](const wchar_t* face) {
    return GdiObject(CreateFontW(-emPixels, charPixels, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                                 DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY,
                                 FIXED_PITCH | FF_MODERN, face));
  };
  for (const wchar_t* face : {L"DejaVu Sans Mono", L"Consolas", L"Courier New"}) {
    GdiObject font = make(face);
    if (!font) continue;
    const HGDIOBJ old = SelectObject(dc, font.get());
    wchar_t got[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, got);
    SelectObject(dc, old);
    if (lstrcmpiW(got, face) == 0) return font;
  }
  return make(nullptr);
}

// The four faces a receipt uses, made once for the page.
class Fonts {
 public:
  Fonts(HDC dc, double charWidth) {
    const int em = static_cast<int>(std::lround(charWidth / kMonoAdvance));
    const int width = static_cast<int>(std::lround(charWidth));
    for (int i = 0; i < 4; ++i) fonts_[i] = MonoFont(dc, em * (i & 2 ? 2 : 1), i & 2 ? width : 0, i & 1);
  }
  bool ok() const { return fonts_[0] && fonts_[1] && fonts_[2] && fonts_[3]; }
  HGDIOBJ For(const ReceiptLine& line) const { return fonts_[(line.bold ? 1 : 0) | (line.tall ? 2 : 0)].get(); }

 private:
  GdiObject fonts_[4];
};

void DrawText(HDC dc, const PlacedLine& p, const PageLayout& layout, const Fonts& fonts, int top) {
  const std::wstring text = WideFromUtf8(PlacedText(p.line, layout.receipt.shape.columns));
  // Each character in its own column, whatever the face's own advance.
  std::vector<INT> advances(text.size());
  const double w = layout.geometry.charWidth;
  for (std::size_t i = 0; i < text.size(); ++i)
    advances[i] = static_cast<INT>(std::lround((i + 1) * w) - std::lround(i * w));
  SelectObject(dc, fonts.For(p.line));
  ExtTextOutW(dc, 0, static_cast<int>(std::lround(p.baseline)) - top, 0, nullptr, text.c_str(),
              static_cast<UINT>(text.size()), advances.data());
}

void DrawModules(HDC dc, const PlacedLine& p, int top) {
  const Modules& m = *p.code;
  const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  for (int row = 0; row < m.height; ++row)
    for (int col = 0; col < m.width; ++col) {
      if (!m.at(col, row)) continue;
      const RECT box{static_cast<LONG>(std::lround(p.codeX + col * p.moduleWidth)),
                     static_cast<LONG>(std::lround(p.codeY + row * p.moduleHeight)) - top,
                     static_cast<LONG>(std::lround(p.codeX + (col + 1) * p.moduleWidth)),
                     static_cast<LONG>(std::lround(p.codeY + (row + 1) * p.moduleHeight)) - top};
      FillRect(dc, &box, black);
    }
}

// One strip's memory bitmap, 32 bits a pixel, top row first. The DC gets
// its own bitmap and font back before anything selected into it is deleted:
// GDI keeps an object that is still selected, and a till's process would
// lose handles on every receipt.
struct Strip {
  MemoryDc dc{CreateCompatibleDC(nullptr)};
  void* pixels = nullptr;
  GdiObject bitmap;
  HGDIOBJ ownBitmap = nullptr, ownFont = nullptr;
  explicit Strip(int width) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -kStripRows;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    if (dc) bitmap.reset(CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &pixels, nullptr, 0));
    if (bitmap) ownBitmap = SelectObject(dc.get(), bitmap.get());
    if (dc) ownFont = GetCurrentObject(dc.get(), OBJ_FONT);
  }
  Strip(const Strip&) = delete;
  Strip& operator=(const Strip&) = delete;
  ~Strip() { Deselect(); }
  void Deselect() const {
    if (ownBitmap != nullptr) SelectObject(dc.get(), ownBitmap);
    if (ownFont != nullptr) SelectObject(dc.get(), ownFont);
  }
  bool ok() const { return dc && bitmap && pixels != nullptr; }
};

}  // namespace

bool WritePng(const Receipt& r, std::string* out, std::string* error) {
  PageLayout layout{r, {}, {}, 0};
  if (!LayOut(r, &layout, error)) return false;
  const int width = layout.geometry.dots;
  Strip strip(width);
  if (!strip.ok()) {
    *error = "no memory bitmap for the PNG";
    return false;
  }
  const Fonts fonts(strip.dc.get(), layout.geometry.charWidth);
  // Destroyed before the fonts are: the DC lets go of the last one drawn with.
  const struct FontsDeselected {
    const Strip& strip;
    ~FontsDeselected() { strip.Deselect(); }
  } deselected{strip};
  if (!fonts.ok()) {
    *error = "no monospaced font for the PNG";
    return false;
  }
  const HDC dc = strip.dc.get();
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  SetTextAlign(dc, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  const auto draw = [&](int top) -> const unsigned char* {
    const RECT all{0, 0, width, kStripRows};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ForEachLine(layout, top, top + kStripRows, [&](const PlacedLine& p) {
      if (p.code != nullptr)
        DrawModules(dc, p, top);
      else
        DrawText(dc, p, layout, fonts, top);
    });
    GdiFlush();
    return static_cast<const unsigned char*>(strip.pixels);
  };
  if (!WriteDrawnPng(width, static_cast<int>(std::ceil(layout.height)), stride, draw, out)) {
    *error = "no PNG was made";
    return false;
  }
  return true;
}
