// GDI into a memory bitmap: the system's own drawing, no cairo to carry
// into a till's process.
#include <windows.h>

#include "tools/platform/drawn_strip.h"
#include "tools/platform/win32/utf16_text.h"

namespace tplat {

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

}  // namespace

// The DC gets its own bitmap and font back before anything selected into it
// is deleted: GDI keeps an object that is still selected, and a till's
// process would lose handles on every receipt.
struct DrawnStrip::Drawing {
  int width, rows;
  MemoryDc dc{CreateCompatibleDC(nullptr)};
  void* pixels = nullptr;
  GdiObject bitmap;
  GdiObject fonts[4];  // by bold | tall << 1
  HGDIOBJ ownBitmap = nullptr, ownFont = nullptr;

  Drawing(int w, int r, int em, int tallWidth) : width(w), rows(r) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -rows;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    if (!dc) return;
    bitmap.reset(CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &pixels, nullptr, 0));
    if (bitmap) ownBitmap = SelectObject(dc.get(), bitmap.get());
    ownFont = GetCurrentObject(dc.get(), OBJ_FONT);
    for (int i = 0; i < 4; ++i) fonts[i] = MonoFont(dc.get(), em * (i & 2 ? 2 : 1), i & 2 ? tallWidth : 0, i & 1);
    SetBkMode(dc.get(), TRANSPARENT);
    SetTextColor(dc.get(), RGB(0, 0, 0));
    SetTextAlign(dc.get(), TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
  }
  ~Drawing() {
    if (ownBitmap != nullptr) SelectObject(dc.get(), ownBitmap);
    if (ownFont != nullptr) SelectObject(dc.get(), ownFont);
  }
};

DrawnStrip::DrawnStrip(int width, int rows, int emPixels, int tallWidth)
    : d_(std::make_unique<Drawing>(width, rows, emPixels, tallWidth)) {}

DrawnStrip::~DrawnStrip() = default;

std::string DrawnStrip::fault() const {
  if (!d_->dc || !d_->bitmap || d_->pixels == nullptr) return "no memory bitmap for the PNG";
  for (const GdiObject& font : d_->fonts)
    if (!font) return "no monospaced font for the PNG";
  return {};
}

void DrawnStrip::Clear() {
  const RECT all{0, 0, d_->width, d_->rows};
  FillRect(d_->dc.get(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

void DrawnStrip::Text(const std::string& utf8, int y, const std::vector<int>& advances, bool bold, bool tall) {
  const std::wstring text = WideFromUtf8(utf8);
  std::vector<INT> dx(text.size(), 0);
  for (std::size_t i = 0; i < text.size() && i < advances.size(); ++i) dx[i] = advances[i];
  SelectObject(d_->dc.get(), d_->fonts[(bold ? 1 : 0) | (tall ? 2 : 0)].get());
  ExtTextOutW(d_->dc.get(), 0, y, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), dx.data());
}

void DrawnStrip::Box(long left, long top, long right, long bottom) {
  const RECT box{left, top, right, bottom};
  FillRect(d_->dc.get(), &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

const unsigned char* DrawnStrip::Pixels() {
  GdiFlush();
  return static_cast<const unsigned char*>(d_->pixels);
}

}  // namespace tplat
