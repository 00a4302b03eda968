// Many short console lines (a running count, a long list) written to standard
// error in large pieces instead of one write each. The bytes and their order
// are the same as printing the lines one by one, as long as nothing else is
// printed to standard error while a batch holds text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace twinhunt {

class ConsoleBatch {
 public:
  ConsoleBatch() = default;
  ~ConsoleBatch() { flush(); }
  ConsoleBatch(const ConsoleBatch&) = delete;
  ConsoleBatch& operator=(const ConsoleBatch&) = delete;

  /// Adds the text that printf would print.
  void add(const char* format, ...) __attribute__((format(printf, 2, 3)));
  /// Adds "%lu  \r" with `count`, the running count of a search.
  void countLine(uint32_t count);
  /// Writes what the batch holds to standard error.
  void flush();

 private:
  void makeRoom(size_t length);

  static constexpr size_t kCapacity = 1 << 16;
  char buffer_[kCapacity];
  size_t used_ = 0;
};

}  // namespace twinhunt
