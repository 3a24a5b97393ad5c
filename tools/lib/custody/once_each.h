// Values made once for each key for the whole process and found again by
// each thread without a lock: a device signs all its coupons with one
// certificate, and the threads of an ingest meet the same one at once, so
// its key is read and its chain built once, not once a thread, while
// OpenSSL's decoders take a lock that every thread shares.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

template <typename Value>
class OnceEach {
 public:
  // The value of key: made by make() (a unique_ptr<Value>, null for none)
  // the first time any thread asks, while the others wait for it.
  template <typename Make>
  const Value* Get(const std::string& key, Make make) const {
    // The values met by this thread, by instance; the views are of the
    // keys in made_, which are never taken away.
    thread_local std::unordered_map<std::uint64_t, std::unordered_map<std::string_view, const Value*>> met;
    std::unordered_map<std::string_view, const Value*>& mine = met[id_];
    if (const auto it = mine.find(key); it != mine.end()) return it->second;
    std::lock_guard<std::mutex> lock(mu_);
    auto at = made_.find(key);
    if (at == made_.end()) at = made_.emplace(key, make()).first;
    mine.emplace(at->first, at->second.get());
    return at->second.get();
  }

 private:
  static inline std::atomic<std::uint64_t> instances_{0};
  const std::uint64_t id_ = ++instances_;
  mutable std::mutex mu_;
  mutable std::unordered_map<std::string, std::unique_ptr<const Value>> made_;
};
