// Many short console lines (a running count, a long list) written to standard
// error in large pieces instead of one write each. The bytes and their order
// are the same as printing the lines one by one, as long as nothing else is
// printed to standard error while a batch holds text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace twinhunt {

/// Writes `value` in decimal at `out` (room for 10 digits) and returns the
/// position behind the last digit; the same digits as printf's "%u".
char* appendDecimal(char* out, uint32_t value);

class ConsoleBatch {
 public:
  ConsoleBatch() = default;
  ~ConsoleBatch() { flush(); }
  ConsoleBatch(const ConsoleBatch&) = delete;
  ConsoleBatch& operator=(const ConsoleBatch&) = delete;

  /// Adds `prefix`, `number` in decimal and `suffix`.
  void add(std::string_view prefix, uint32_t number, std::string_view suffix);
  /// Writes what the batch holds to standard error.
  void flush();

 private:
  static constexpr size_t kCapacity = 1 << 16;
  char buffer_[kCapacity];
  size_t used_ = 0;
};

}  // namespace twinhunt
