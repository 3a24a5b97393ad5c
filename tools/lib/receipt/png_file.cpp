/*
 * Turns a page drawn in strips of 32-bit pixels into a 1-bit gray PNG held in a string.
 * WriteDrawnPng asks the caller for a strip when its first row is due, packs each row to bits and
 * feeds it to one zlib stream that runs through the whole image. Only when that stream is finished
 * are the chunks put together, since a chunk starts with its length. The caller's string changes
 * on success alone.
 */
#include "lib/receipt/png_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Most significant byte first, as PNG wants: 1024 gives 00 00 04 00.
void PutU32(std::string* out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>((v >> shift) & 0xff));
}

// Length, type, data and the CRC of type and data.
void PutChunk(std::string* out, const char (&type)[5], const std::string& data) {
  PutU32(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out->append(body);
  PutU32(out, static_cast<std::uint32_t>(
                  crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

struct Deflater {
  z_stream z{};
  // Declared after z because its initializer uses z. The destructor ends the stream only if it was
  // begun.
  bool ok = deflateInit(&z, Z_DEFAULT_COMPRESSION) == Z_OK;
  ~Deflater() {
    if (ok) deflateEnd(&z);
  }
  // Compresses n bytes (flushing all at the end) onto out.
  bool Put(const unsigned char* data, std::size_t n, bool last, std::string* out) {
    unsigned char buf[16384];
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(n);
    int rc;
    do {
      z.next_out = buf;
      z.avail_out = sizeof buf;
      // A full buffer may mean more output is waiting, so the loop goes on until deflate leaves
      // room. With last set it also waits for the end of the stream.
      rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      if (rc == Z_STREAM_ERROR) return false;
      out->append(reinterpret_cast<const char*>(buf), sizeof buf - z.avail_out);
    } while (z.avail_out == 0 || (last && rc != Z_STREAM_END));
    return true;
  }
};

// Pixels as 1-bit gray, most significant bit first, a set bit white.
void PackRow(const unsigned char* pixels, int width, unsigned char* bits) {
  // The loop below only sets bits, so the previous row must be cleared first; a width of 10 takes
  // 2 bytes.
  std::fill(bits, bits + (width + 7) / 8, 0);
  for (int x = 0; x < width; ++x) {
    const unsigned char* p = pixels + 4 * x;
    // White from a mean of 128 up, a sum of 384. Pixel 10 is bit 0x20 of byte 1.
    if (p[0] + p[1] + p[2] >= 3 * 128) bits[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
  }
}

}  // namespace

bool WriteDrawnPng(int width, int height, std::size_t stride, const std::function<const unsigned char*(int top)>& draw,
                   std::string* out) {
  const std::size_t rowBytes = static_cast<std::size_t>(width + 7) / 8;
  std::string header;
  PutU32(&header, static_cast<std::uint32_t>(width));
  PutU32(&header, static_cast<std::uint32_t>(height));
  // The length is given because the text holds zero bytes, where a plain C string would end.
  header += std::string("\x01\x00\x00\x00\x00", 5);  // 1 bit, gray, deflate, no filter, no interlace
  std::string dpi;
  PutU32(&dpi, 7992);  // 203 dpi in dots per metre
  PutU32(&dpi, 7992);
  dpi.push_back(1);
  Deflater deflater;
  std::string compressed;
  std::vector<unsigned char> line(rowBytes + 1, 0);  // filter type 0, then the row
  if (!deflater.ok) return false;
  const unsigned char* strip = nullptr;
  for (int y = 0; y < height; ++y) {
    // With a height of 2500, draw is called for 0, 1024 and 2048, and only 452 rows of the last
    // strip are read.
    if (y % kStripRows == 0 && (strip = draw(y)) == nullptr) return false;
    PackRow(strip + static_cast<std::size_t>(y % kStripRows) * stride, width, line.data() + 1);
    if (!deflater.Put(line.data(), line.size(), false, &compressed)) return false;
  }
  if (!deflater.Put(nullptr, 0, true, &compressed)) return false;
  std::string png("\x89PNG\r\n\x1a\n", 8);
  PutChunk(&png, "IHDR", header);
  PutChunk(&png, "pHYs", dpi);
  PutChunk(&png, "IDAT", compressed);
  PutChunk(&png, "IEND", "");
  *out = std::move(png);
  return true;
}
