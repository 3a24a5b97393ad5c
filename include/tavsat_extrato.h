/*
 * TAVSAT extrato: the printed receipt ("extrato do CF-e-SAT") of a sale or a
 * cancellation, from the CF-e XML a SAT device returns or from the device's
 * reply line (EnviarDadosVenda, CancelarUltimaVenda, ConsultarNumeroSessao,
 * ConsultarUltimaSessaoFiscal; the driver's archive files hold such a line).
 *
 * Formats: text (UTF-8), ESC/POS (also with raster images), PNG, PDF and
 * HTML, on Linux and on Windows. The functions may be called from any
 * thread; they keep no state.
 */
#ifndef TAVSAT_EXTRATO_H
#define TAVSAT_EXTRATO_H

#include <stddef.h>

#if defined(_WIN32)
#  if defined(TAVSAT_EXTRATO_BUILDING)
#    define TAVSAT_EXTRATO_API __declspec(dllexport)
#  else
#    define TAVSAT_EXTRATO_API __declspec(dllimport)
#  endif
#else
#  define TAVSAT_EXTRATO_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum tavsat_extrato_format {
  TAVSAT_EXTRATO_TEXT = 0,
  TAVSAT_EXTRATO_ESCPOS = 1,
  TAVSAT_EXTRATO_PNG = 2,
  TAVSAT_EXTRATO_PDF = 3,
  TAVSAT_EXTRATO_HTML = 4
};

enum tavsat_extrato_codepage {
  TAVSAT_EXTRATO_CP860 = 0, /* ESC t 3 */
  TAVSAT_EXTRATO_CP850 = 1, /* ESC t 2 */
  TAVSAT_EXTRATO_CP1252 = 2, /* ESC t 16 */
  TAVSAT_EXTRATO_UTF8 = 3   /* no ESC t: the printer is set to UTF-8 */
};

enum tavsat_extrato_barcode {
  TAVSAT_EXTRATO_BARCODE_DEFAULT = 0, /* one on 80 mm, split on 58 mm */
  TAVSAT_EXTRATO_BARCODE_NONE = 1,
  TAVSAT_EXTRATO_BARCODE_ONE = 2,
  TAVSAT_EXTRATO_BARCODE_SPLIT = 3 /* the key in two barcodes of 22 digits */
};

typedef struct tavsat_extrato_options {
  int format;      /* enum tavsat_extrato_format */
  int paper_mm;    /* 80 or 58 */
  int columns;     /* 0: font A of the paper (48 or 32); up to 64 or 42 (font B) */
  int codepage;    /* enum tavsat_extrato_codepage, for ESC/POS */
  int raster;      /* ESC/POS: QR code and barcode as raster images (GS v 0) */
  int barcode;     /* enum tavsat_extrato_barcode */
  int no_cut;      /* ESC/POS: no cut at the end */
  int app_invitation; /* print the tax office's app invitation */
  const char* footer_text; /* the shop's own footer line, or NULL */
  const char* footer_url;  /* and its address, or NULL */
} tavsat_extrato_options;

/* Status of tavsat_extrato_render. */
#define TAVSAT_EXTRATO_OK 0
#define TAVSAT_EXTRATO_BAD_OPTION 64     /* an option out of its range */
#define TAVSAT_EXTRATO_BAD_INPUT 65      /* not a CF-e, a refused reply, a missing field */
#define TAVSAT_EXTRATO_UNAVAILABLE 69    /* a format this build does not have */
#define TAVSAT_EXTRATO_NO_MEMORY 71

/* The defaults: text, 80 mm, 48 columns, cp860, barcode by paper, a cut. */
TAVSAT_EXTRATO_API void tavsat_extrato_default_options(tavsat_extrato_options* options);

/*
 * Renders the receipt of input (input_size bytes). A cancellation also needs
 * the sale it cancels in sale (a CF-e XML or a reply line; NULL otherwise).
 * On success *output holds *output_size bytes, to be freed with
 * tavsat_extrato_free. On failure *output is NULL and error (when not NULL)
 * holds a one-line reason, cut to error_size bytes with its NUL.
 */
TAVSAT_EXTRATO_API int tavsat_extrato_render(const char* input, size_t input_size, const char* sale,
                                             size_t sale_size, const tavsat_extrato_options* options,
                                             unsigned char** output, size_t* output_size, char* error,
                                             size_t error_size);

/*
 * Renders count receipts into one PDF, a page each in their order, as
 * tavsat_extrato_render renders one (options->format must be
 * TAVSAT_EXTRATO_PDF). sales[i] is the sale of a cancellation inputs[i], else
 * NULL; sales and sale_sizes may be NULL when no input is a cancellation. An
 * error names the receipt by its place ("receipt 3: ...").
 */
TAVSAT_EXTRATO_API int tavsat_extrato_render_pdf_book(const char* const* inputs, const size_t* input_sizes,
                                                      const char* const* sales, const size_t* sale_sizes,
                                                      size_t count, const tavsat_extrato_options* options,
                                                      unsigned char** output, size_t* output_size, char* error,
                                                      size_t error_size);

TAVSAT_EXTRATO_API void tavsat_extrato_free(unsigned char* output);

/* Where tavsat_extrato_print sends a rendered receipt. */
typedef struct tavsat_extrato_printer {
  const char* destination; /* "tcp://HOST[:PORT]" (raw port, 9100 by default) or a device path
                              ("/dev/usb/lp0", "/dev/ttyUSB0") */
  int baud;                /* a serial port's speed (9600-115200); 0 leaves it as it is */
  int ask_status;          /* before printing, ask the printer (DLE EOT) where the line answers */
  int timeout_ms;          /* for the connection and for each write; 0: 5000 */
} tavsat_extrato_printer;

/* Status of tavsat_extrato_print, beside TAVSAT_EXTRATO_OK and BAD_OPTION. */
#define TAVSAT_EXTRATO_PRINTER_UNREACHABLE 69 /* cannot be opened, or does not answer */
#define TAVSAT_EXTRATO_PRINTER_IO 74          /* the line failed while printing */
#define TAVSAT_EXTRATO_PRINTER_FAULT 75       /* paper out, cover open, offline: nothing printed */

/*
 * Sends size bytes of data (a receipt rendered as ESC/POS) to the printer.
 * A failure says, in error, which printer and why; the caller keeps the
 * receipt to print it again.
 */
TAVSAT_EXTRATO_API int tavsat_extrato_print(const unsigned char* data, size_t size, const tavsat_extrato_printer* printer,
                                            char* error, size_t error_size);

#ifdef __cplusplus
}
#endif

#endif
