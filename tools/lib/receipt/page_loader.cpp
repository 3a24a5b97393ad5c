// PNG and PDF through the page library, loaded once, beside this one.
#include <mutex>

#include "lib/receipt/pages.h"
#include "lib/receipt/writers.h"
#include "tools/platform/platform_tools.h"

namespace {

// The load runs once for the process, under a lock that other threads wait on. Its outcome is kept
// either way: after a failed load there is no second try, and each later call gets the same
// message from failure.
const PageWriters* Writers(std::string* error) {
  static std::once_flag once;
  static const PageWriters* writers = nullptr;
  static std::string failure;
  std::call_once(once, [] {
    void* module = tplat::OpenModuleBeside(reinterpret_cast<const void*>(&Writers), kPagesLibrary, &failure);
    const auto entry = module != nullptr ? reinterpret_cast<PagesEntry>(tplat::ModuleSymbol(module, kPagesEntry)) : nullptr;
    writers = entry != nullptr ? entry() : nullptr;
    // OpenModuleBeside may already have written its reason into failure. This text fills in only
    // when there is none, so the first reason is kept.
    if (writers == nullptr && failure.empty()) failure = std::string(kPagesLibrary) + " has no " + kPagesEntry;
  });
  if (writers == nullptr) *error = "no PNG or PDF: " + failure;
  return writers;
}

}  // namespace

bool WritePng(const Receipt& r, std::string* out, std::string* error) {
  const PageWriters* w = Writers(error);
  return w != nullptr && w->png(r, out, error);
}

bool WritePdf(const std::vector<Receipt>& pages, std::string* out, std::string* error) {
  const PageWriters* w = Writers(error);
  return w != nullptr && w->pdf(pages, out, error);
}
