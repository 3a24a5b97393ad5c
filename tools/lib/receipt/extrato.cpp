// The C interface: options checked, inputs read, the receipt laid out and
// written in the format asked. Nothing thrown crosses it.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "lib/receipt/error_text.h"
#include "lib/core/coupon.h"
#include "lib/core/sat_reply.h"
#include "lib/receipt/receipt.h"
#include "lib/receipt/receipt_of_coupon.h"
#include "lib/receipt/writers.h"
#include "tavsat_extrato.h"

namespace {

// Bigger inputs are refused before they are parsed: a CF-e is at most 1500 KB,
// its Base64 in a reply line a third more.
constexpr size_t kMaxInput = 4 * 1024 * 1024;

// Why a rendering failed. The steps set status before the work that can fail and add the text on
// failure, so status means something only when a step returned false.
struct Failure {
  int status;
  std::string text;
};

// Turns the caller's options into the layout's shape, refusing a paper, width or barcode it does
// not know. The width also decides the font.
bool ShapeOf(const tavsat_extrato_options& o, ReceiptShape* shape, std::string* error) {
  if (o.paper_mm != 80 && o.paper_mm != 58) {
    *error = "--paper: 80mm or 58mm";
    return false;
  }
  // The columns that fit in each font: 48 or 64 on 80 mm paper, 32 or 42 on 58 mm.
  const int fontA = o.paper_mm == 80 ? 48 : 32, fontB = o.paper_mm == 80 ? 64 : 42;
  // Zero asks for the full width of font A.
  const int columns = o.columns == 0 ? fontA : o.columns;
  if (columns < 24 || columns > fontB) {
    *error = "--columns: 24 to " + std::to_string(fontB) + " on paper of " + std::to_string(o.paper_mm) + " mm";
    return false;
  }
  shape->paperMm = o.paper_mm;
  shape->columns = columns;
  // Font B is used only when font A cannot hold the columns: on 80 mm paper 48 stays in font A and
  // 56 goes to font B.
  shape->fontB = columns > fontA;
  switch (o.barcode) {
    // Left to the paper: a split barcode on 58 mm, a single one on 80 mm.
    case TAVSAT_EXTRATO_BARCODE_DEFAULT:
      shape->barcode = o.paper_mm == 58 ? ReceiptShape::Barcode::kSplit : ReceiptShape::Barcode::kOne;
      break;
    case TAVSAT_EXTRATO_BARCODE_NONE: shape->barcode = ReceiptShape::Barcode::kNone; break;
    case TAVSAT_EXTRATO_BARCODE_ONE: shape->barcode = ReceiptShape::Barcode::kOne; break;
    case TAVSAT_EXTRATO_BARCODE_SPLIT: shape->barcode = ReceiptShape::Barcode::kSplit; break;
    default: *error = "--barcode: none, one or split"; return false;
  }
  shape->appInvitation = o.app_invitation != 0;
  // A null pointer must not reach std::string, so it becomes an empty text.
  shape->footerText = o.footer_text != nullptr ? o.footer_text : "";
  shape->footerUrl = o.footer_url != nullptr ? o.footer_url : "";
  return true;
}

// Reads one CF-e, with the size tested before the parser sees the data. The name in what goes in
// front of each message, so that the caller can tell the input from its sale.
bool ReadInput(const char* data, size_t size, const char* what, Coupon* c, std::string* error) {
  if (size > kMaxInput) {
    *error = std::string(what) + ": maior que " + std::to_string(kMaxInput / (1024 * 1024)) + " MB";
    return false;
  }
  std::string why;
  if (!CouponOf(std::string_view(data, size), c, &why)) {
    *error = std::string(what) + ": " + why;
    return false;
  }
  return true;
}

// Must pass before Written runs, which trusts the ranges checked here. The returns use the comma
// operator to set the status and yield false in one expression.
bool CheckedOptions(const tavsat_extrato_options& o, ReceiptShape* shape, Failure* f) {
  if (!ShapeOf(o, shape, &f->text)) return (f->status = TAVSAT_EXTRATO_BAD_OPTION, false);
  // The code page is later an index into an array of four, so a value outside the range must stop
  // here.
  if (o.format < TAVSAT_EXTRATO_TEXT || o.format > TAVSAT_EXTRATO_HTML || o.codepage < TAVSAT_EXTRATO_CP860 ||
      o.codepage > TAVSAT_EXTRATO_UTF8) {
    f->text = o.format < TAVSAT_EXTRATO_TEXT || o.format > TAVSAT_EXTRATO_HTML ? "--format desconhecido"
                                                                            : "--codepage desconhecida";
    return (f->status = TAVSAT_EXTRATO_BAD_OPTION, false);
  }
  return true;
}

// The receipt of a coupon read, and of the sale it cancels.
bool CouponsReceipt(const Coupon& coupon, const Coupon* sold, const ReceiptShape& shape, const std::string& inputName,
                    const std::string& saleName, Receipt* r, Failure* f) {
  // Set ahead for the two refusals below; on success nobody reads it.
  f->status = TAVSAT_EXTRATO_BAD_INPUT;
  if (coupon.cancellation) {
    // A cancellation's receipt is built from both documents, and *sold is dereferenced below, so
    // the sale is required here.
    if (sold == nullptr) return (f->text = inputName + ": a cancellation needs the CF-e of its sale (--sale)", false);
    // The document given must be a sale, and the very one named by the cancellation's chCanc.
    if (sold->cancellation || sold->key != coupon.chCanc)
      return (f->text = saleName + ": not the sale that the cancellation cancels (chCanc CFe" + coupon.chCanc + ")", false);
  }
  *r = coupon.cancellation ? CancellationReceipt(coupon, *sold, shape) : SaleReceipt(coupon, shape);
  return true;
}

// The receipt of an input (and of the sale it cancels); what names them in
// an error: "input" and "--sale", or the place of each in a book.
bool ReceiptOf(const char* input, size_t inputSize, const char* sale, size_t saleSize, const ReceiptShape& shape,
               const std::string& inputName, const std::string& saleName, Receipt* r, Failure* f) {
  f->status = TAVSAT_EXTRATO_BAD_INPUT;
  Coupon coupon, sold;
  if (!ReadInput(input, inputSize, inputName.c_str(), &coupon, &f->text)) return false;
  // The sale is parsed only for a cancellation. With an ordinary sale as input it is ignored, even
  // if it is damaged.
  if (coupon.cancellation && sale != nullptr && !ReadInput(sale, saleSize, saleName.c_str(), &sold, &f->text)) return false;
  // The pointer says whether a sale was given, not whether it was read; CouponsReceipt looks at it
  // for a cancellation alone, and then it has been read.
  return CouponsReceipt(coupon, sale != nullptr ? &sold : nullptr, shape, inputName, saleName, r, f);
}

// A receipt in the options' format.
bool Written(const Receipt& r, const tavsat_extrato_options& o, std::string* out, Failure* f) {
  // From here on, a failure is the writer's and no longer the input's.
  f->status = TAVSAT_EXTRATO_UNAVAILABLE;
  switch (o.format) {
    case TAVSAT_EXTRATO_TEXT: *out = WriteText(r); return true;
    case TAVSAT_EXTRATO_ESCPOS: {
      // Indexed by the option's value, so the order must match that of the TAVSAT_EXTRATO code
      // page constants.
      const Codepage pages[] = {Codepage::kCp860, Codepage::kCp850, Codepage::kCp1252, Codepage::kUtf8};
      return WriteEscPos(r, {pages[o.codepage], o.raster != 0, o.no_cut == 0}, out, &f->text);
    }
    case TAVSAT_EXTRATO_PNG: return WritePng(r, out, &f->text);
    case TAVSAT_EXTRATO_PDF: return WritePdf({r}, out, &f->text);
    // HTML is the one format left, because CheckedOptions has refused values outside the range.
    default: return WriteHtml(r, out, &f->text);
  }
}

bool Render(const char* input, size_t inputSize, const char* sale, size_t saleSize, const tavsat_extrato_options& o,
            std::string* out, Failure* f) {
  ReceiptShape shape;
  Receipt r;
  // The chain stops at the first step that fails, with f holding that step's status and text.
  return CheckedOptions(o, &shape, f) && ReceiptOf(input, inputSize, sale, saleSize, shape, "input", "--sale", &r, f) &&
         Written(r, o, out, f);
}

// Lays out the receipts first and writes them as a single PDF at the end, so one bad input fails
// the whole book and no partial output appears. The options are checked once and one shape serves
// the pages.
bool RenderBook(const char* const* inputs, const size_t* inputSizes, const char* const* sales, const size_t* saleSizes,
                size_t count, const tavsat_extrato_options& o, std::string* out, Failure* f) {
  ReceiptShape shape;
  if (!CheckedOptions(o, &shape, f)) return false;
  // The sales arrays are not required here: a book of plain sales needs neither.
  if (o.format != TAVSAT_EXTRATO_PDF || count == 0 || inputs == nullptr || inputSizes == nullptr)
    return (f->status = TAVSAT_EXTRATO_BAD_OPTION, f->text = "a book is a PDF of one receipt or more", false);
  std::vector<Receipt> pages(count);
  for (size_t i = 0; i < count; ++i) {
    // Counted from 1, so the first input's errors read "receipt 1: ..." and those of its sale
    // "receipt 1's sale: ...".
    const std::string place = "receipt " + std::to_string(i + 1);
    const char* sale = sales != nullptr ? sales[i] : nullptr;
    if (inputs[i] == nullptr) return (f->status = TAVSAT_EXTRATO_BAD_OPTION, f->text = place + ": a null input", false);
    // A size is read only where both the sale and the array of sizes are given; otherwise it is 0.
    if (!ReceiptOf(inputs[i], inputSizes[i], sale, sale != nullptr && saleSizes != nullptr ? saleSizes[i] : 0, shape,
                   place, place + "'s sale", &pages[i], f))
      return false;
  }
  // ReceiptOf left its own status in f, so it is set anew for the writer.
  f->status = TAVSAT_EXTRATO_UNAVAILABLE;
  return WritePdf(pages, out, &f->text);
}

// The bytes for the caller, freed with tavsat_extrato_free.
void HandOver(const std::string& out, unsigned char** output, size_t* outputSize) {
  // Taken with malloc because tavsat_extrato_free uses free. The extra byte keeps the request
  // above zero for an empty output and holds a closing NUL, which *outputSize does not count.
  auto* bytes = static_cast<unsigned char*>(std::malloc(out.size() + 1));
  // Caught in AtTheBoundary, which turns it into TAVSAT_EXTRATO_NO_MEMORY.
  if (bytes == nullptr) throw std::bad_alloc();
  std::memcpy(bytes, out.data(), out.size());
  bytes[out.size()] = 0;
  *output = bytes;
  *outputSize = out.size();
}

}  // namespace

// The fields not named here stay zero, and zero has a meaning: columns of font A's width, no
// raster, no app invitation, and a cut at the end because no_cut is off.
extern "C" void tavsat_extrato_default_options(tavsat_extrato_options* o) {
  if (o == nullptr) return;
  *o = tavsat_extrato_options{};
  o->format = TAVSAT_EXTRATO_TEXT;
  o->paper_mm = 80;
  o->codepage = TAVSAT_EXTRATO_CP860;
  o->barcode = TAVSAT_EXTRATO_BARCODE_DEFAULT;
}

namespace {

// What both renderers do at the C boundary: the output cleared, the arguments
// checked, the rendering's bytes handed over or its failure said, and
// nothing thrown across.
template <typename Make>
int AtTheBoundary(bool argumentsGiven, unsigned char** output, size_t* outputSize, char* error, size_t errorSize,
                  const Make& make) {
  // Cleared before anything can fail, so a caller that ignores the status finds a null pointer and
  // not an old one.
  if (output != nullptr) *output = nullptr;
  if (outputSize != nullptr) *outputSize = 0;
  // The caller's own test of its arguments was made before the call; make dereferences them and
  // must not run when it failed.
  if (!argumentsGiven || output == nullptr || outputSize == nullptr) {
    Say("a null argument", error, errorSize);
    return TAVSAT_EXTRATO_BAD_OPTION;
  }
  // An exception must not leave an extern "C" function for a C caller, which could not handle it.
  try {
    std::string out;
    Failure f{TAVSAT_EXTRATO_OK, {}};
    if (!make(&out, &f)) {
      Say(f.text, error, errorSize);
      return f.status;
    }
    // Writes the outputs only after the allocation and copy have succeeded, so they stay cleared
    // if it throws.
    HandOver(out, output, outputSize);
    // Empties the error buffer, so no message of an earlier call remains after a success.
    Say({}, error, errorSize);
    return TAVSAT_EXTRATO_OK;
  } catch (const std::bad_alloc&) {
    Say("out of memory", error, errorSize);
    return TAVSAT_EXTRATO_NO_MEMORY;
  } catch (...) {
    Say("internal error", error, errorSize);
    return TAVSAT_EXTRATO_BAD_INPUT;
  }
}

}  // namespace

// The sale may be null, as the renderer asks for it only with a cancellation; input and options
// are required.
extern "C" int tavsat_extrato_render(const char* input, size_t inputSize, const char* sale, size_t saleSize,
                                     const tavsat_extrato_options* options, unsigned char** output,
                                     size_t* outputSize, char* error, size_t errorSize) {
  return AtTheBoundary(input != nullptr && options != nullptr, output, outputSize, error, errorSize,
                       [&](std::string* out, Failure* f) { return Render(input, inputSize, sale, saleSize, *options, out, f); });
}

extern "C" int tavsat_extrato_render_pdf_book(const char* const* inputs, const size_t* inputSizes,
                                              const char* const* sales, const size_t* saleSizes, size_t count,
                                              const tavsat_extrato_options* options, unsigned char** output,
                                              size_t* outputSize, char* error, size_t errorSize) {
  // Only options is tested here, since the lambda dereferences it; RenderBook looks at the arrays
  // itself and gives a more exact message.
  return AtTheBoundary(options != nullptr, output, outputSize, error, errorSize, [&](std::string* out, Failure* f) {
    return RenderBook(inputs, inputSizes, sales, saleSizes, count, *options, out, f);
  });
}

// A null pointer does nothing, so the output of a failed call can be passed too.
extern "C" void tavsat_extrato_free(unsigned char* output) { std::free(output); }

// The same rendering for C++ callers that hold coupons already read: it skips the size test and
// the parsing and goes straight to CouponsReceipt. It does not pass through AtTheBoundary, so
// exceptions other than bad_alloc reach the caller.
int RenderCouponReceipt(const Coupon& coupon, const Coupon* sale, const tavsat_extrato_options& o, std::string* out,
                        std::string* error) {
  try {
    ReceiptShape shape;
    Receipt r;
    Failure f{TAVSAT_EXTRATO_OK, {}};
    if (CheckedOptions(o, &shape, &f) && CouponsReceipt(coupon, sale, shape, "input", "--sale", &r, &f) &&
        Written(r, o, out, &f))
      return TAVSAT_EXTRATO_OK;
    *error = f.text;
    // Reached when one of the three steps returned false; f then holds its status and reason.
    return f.status;
  } catch (const std::bad_alloc&) {
    *error = "out of memory";
    return TAVSAT_EXTRATO_NO_MEMORY;
  }
}
