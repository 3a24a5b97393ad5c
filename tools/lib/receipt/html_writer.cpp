// The receipt as one self-contained HTML page: the lines in a monospaced
// column as wide as the paper's, the codes as inline SVG.
#include "lib/receipt/symbols.h"
#include "lib/receipt/writers.h"
#include "lib/core/html_escaped.h"

namespace {

// One path of unit squares, a module each, scaled by the viewBox.
std::string Svg(const Modules& m, const char* cls, int quiet, int barHeight) {
  // A matrix one row high is a barcode: its bars take barHeight, and the quiet zone goes only left
  // and right. A 25 by 25 matrix with quiet 4 gives 33 by 33, while 100 by 1 with quiet 10 gives
  // 120 by 40.
  const int w = m.width + 2 * quiet, h = m.height == 1 ? barHeight : m.height + 2 * quiet;
  std::string path;
  // Each dark module is its own closed rectangle, so the first one with quiet 4 becomes "M4
  // 4h1v1h-1z".
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x)
      if (m.at(x, y))
        path += "M" + std::to_string(x + quiet) + " " + std::to_string(m.height == 1 ? 0 : y + quiet) + "h1v" +
                std::to_string(m.height == 1 ? barHeight : 1) + "h-1z";
  // The viewBox counts modules and the page's CSS sets the real size. The white rectangle keeps
  // the quiet zone light on any background, and crispEdges avoids faint seams between neighbouring
  // squares.
  return "<svg class=\"" + std::string(cls) + "\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
         std::to_string(w) + " " + std::to_string(h) + "\" shape-rendering=\"crispEdges\"><rect width=\"" +
         std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" fill=\"#fff\"/><path d=\"" + path +
         "\" fill=\"#000\"/></svg>";
}

}  // namespace

// The body is built first and *out assigned last, so a code that fails to encode leaves *out
// untouched. The font drops to 9px above 48 columns, or above 32 on 58 mm paper.
bool WriteHtml(const Receipt& r, std::string* out, std::string* error) {
  std::string body;
  for (const ReceiptLine& line : r.lines) {
    if (line.kind == ReceiptLine::Kind::kText) {
      std::string cls = "l";
      if (line.bold) cls += " b";
      if (line.tall) cls += " t";
      // Placing comes before escaping, since an entity such as &amp; would otherwise count as
      // several columns.
      body += "<div class=\"" + cls + "\">" + HtmlEscaped(PlacedText(line, r.shape.columns)) + "</div>\n";
      continue;
    }
    Modules m;
    const bool qr = line.kind == ReceiptLine::Kind::kQr;
    if (!(qr ? QrModules(line.text, &m, error) : BarcodeModules(line.text, &m, error))) return false;
    // The bar height of 40 matters only to barcodes; a QR code takes its height from its modules.
    body += "<div class=\"c\" data-code=\"" + HtmlEscaped(line.text) + "\">" + Svg(m, qr ? "qr" : "bar", qr ? 4 : 10, 40) +
            "</div>\n";
  }
  *out = "<!DOCTYPE html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>Extrato do CF-e-SAT</title>\n<style>\n"
         "body{margin:0;background:#eee}\n"
         ".r{margin:8px auto;padding:4mm;background:#fff;color:#000;"
         "font:" + std::to_string(r.shape.columns > 48 || (r.shape.paperMm == 58 && r.shape.columns > 32) ? 9 : 12) +
         "px/1.35 'DejaVu Sans Mono',Consolas,monospace}\n"
         ".l{white-space:pre;overflow:hidden;min-height:1.35em}.b{font-weight:bold}.t{transform:scaleY(2);transform-origin:0 0;margin-bottom:1.35em}\n"
         ".c{text-align:center;margin:6px 0}.qr{width:60%}.bar{width:100%;height:48px}\n"
         "@media print{body{background:#fff}.r{margin:0}}\n"
         "</style></head><body><div class=\"r\" style=\"width:" + std::to_string(r.shape.columns) + "ch\">\n" + body +
         "</div></body></html>\n";
  return true;
}
