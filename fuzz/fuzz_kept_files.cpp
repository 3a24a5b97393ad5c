// What the keeping of coupons reads from disk and from the device: an
// archived reply, a manifest, a sha256sum file and a status reply, from any
// bytes.
#include <cstddef>
#include <string>

#include "lib/kept/archived_reply.h"
#include "lib/kept/manifest.h"
#include "lib/core/operational_status.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const ArchivedReply reply = ReadArchivedReply(input);
  if (reply.kind == ArchivedKind::kCoupon) (void)IssuedAt(reply.coupon()), (void)CouponFileName(reply.coupon());
  std::vector<ManifestRow> rows;
  std::vector<HashLine> lines;
  std::string why;
  if (ReadManifestCsv(input, &rows, &why)) (void)ManifestCsv(rows);
  (void)ReadHashLines(input, &lines, &why);
  OperationalStatus status;
  if (ReadOperationalStatus(reply.reply, &status, &why)) (void)WaitingCoupons(status);
  std::int64_t seconds = 0;
  (void)LocalStampSeconds(input, &seconds);
  return 0;
}
