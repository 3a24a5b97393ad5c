// The receipt's PDF written by the project itself: one page, the text in
// the PDF's own Courier (every reader has it; its advance is 0.6 em, so the
// columns fall where the printer's do), the codes as filled squares.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "lib/core/text_encoding.h"
#include "lib/receipt/page_layout.h"
#include "lib/receipt/writers.h"

namespace {

constexpr double kCourierAdvance = 0.6;

// A number as PDF writes it: fixed point, no exponent, bounded.
std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

// Text in a PDF string in WinAnsi: the characters it lacks become '?'.
std::string PdfString(const std::string& utf8) {
  std::string out = "(";
  for (const char c : Cp1252FromUtf8(utf8)) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b >= 0x7f) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\%03o", b);
      out += esc;
    } else {
      out += c;
    }
  }
  return out + ")";
}

// The page's drawing, in dots from the top left: the transformation maps
// them to points from the bottom left.
std::string Content(const PageLayout& layout, const PdfPage& page) {
  std::string c = "q " + Num(page.scale) + " 0 0 " + Num(-page.scale) + " " + Num(page.margin) + " " +
                  Num(page.height) + " cm 0 g\n";
  const double size = layout.geometry.charWidth / kCourierAdvance;
  ForEachLine(layout, 0, layout.height, [&](const PlacedLine& p) {
    if (p.code == nullptr) {
      c += "BT /" + std::string(p.line.bold ? "F2 " : "F1 ") + Num(size) + " Tf 1 0 0 " + (p.line.tall ? "-2" : "-1") +
           " 0 " + Num(p.baseline) + " Tm " + PdfString(PlacedText(p.line, layout.receipt.shape.columns)) + " Tj ET\n";
      return;
    }
    const Modules& m = *p.code;
    for (int row = 0; row < m.height; ++row)
      for (int col = 0; col < m.width; ++col)
        if (m.at(col, row))
          c += Num(p.codeX + col * p.moduleWidth) + " " + Num(p.codeY + row * p.moduleHeight) + " " +
               Num(p.moduleWidth) + " " + Num(p.moduleHeight) + " re\n";
    c += "f\n";
  });
  return c + "Q\n";
}

bool Deflated(const std::string& in, std::string* out) {
  uLongf n = compressBound(static_cast<uLong>(in.size()));
  std::vector<Bytef> buf(n);
  if (compress2(buf.data(), &n, reinterpret_cast<const Bytef*>(in.data()), static_cast<uLong>(in.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK)
    return false;
  out->assign(reinterpret_cast<const char*>(buf.data()), n);
  return true;
}

}  // namespace

bool WritePdf(const std::vector<Receipt>& receipts, std::string* out, std::string* error) {
  // Objects 1 to 4: the catalog, the page tree and the two fonts; then each
  // page and its content.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold /Encoding /WinAnsiEncoding >>"};
  std::string kids;
  for (const Receipt& r : receipts) {
    PageLayout layout{r, {}, {}, 0};
    if (!LayOut(r, &layout, error)) return false;
    const PdfPage page = PdfPageOf(layout);
    std::string stream;
    if (!Deflated(Content(layout, page), &stream)) {
      *error = "no PDF was made: the page could not be compressed";
      return false;
    }
    const std::string number = std::to_string(objects.size() + 1);
    kids += (kids.empty() ? "" : " ") + number + " 0 R";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Num(page.width) + " " + Num(page.height) +
                      "] /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /Contents " +
                      std::to_string(objects.size() + 2) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(stream.size()) + " /Filter /FlateDecode >>\nstream\n" + stream +
                      "\nendstream");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(receipts.size()) + " >>";
  std::string pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t at : offsets) {
    const std::string digits = std::to_string(at);
    pdf += std::string(10 - std::min<std::size_t>(digits.size(), 10), '0') + digits + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  *out = std::move(pdf);
  return true;
}
