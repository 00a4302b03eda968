// Numbers and text appended to a line as printf's formats would print them,
// for the lines the programs write by the hundred thousand (report lines,
// rows, running counts): the digits come from std::to_chars, with none of
// printf's parsing of a format per call.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace gamebase {

/// The longest text one of the writers below produces for an integer.
constexpr size_t kMostIntegerChars = 24;

/// Writes `value` as "%u"/"%lu" print it at `out`; returns the end.
inline char* putUnsigned(char* out, uint64_t value) {
  return std::to_chars(out, out + kMostIntegerChars, value).ptr;
}

/// Writes `value` as "%d"/"%ld" print it at `out`; returns the end.
inline char* putSigned(char* out, int64_t value) {
  return std::to_chars(out, out + kMostIntegerChars, value).ptr;
}

/// Writes `value` right-aligned in at least `width` characters, padded
/// with blanks in front, as "%5d" does for width 5.
char* putPadded(char* out, int64_t value, unsigned width);

/// Writes `value` with `decimals` digits after the point, as "%.2f" does
/// for 2 (rounded the way printf rounds), right-aligned in at least `width`
/// characters ("%5.1f": width 5, 1 decimal). At most 32 characters for
/// values below 10^20.
char* putFixed(char* out, double value, unsigned decimals, unsigned width = 0);

/// How many characters "%u" prints for `value`.
inline unsigned decimalLength(uint64_t value) {
  unsigned n = 1;
  while (value >= 10) {
    value /= 10;
    ++n;
  }
  return n;
}

/// A line or a run of lines built at the end of a string.
class TextAppender {
 public:
  explicit TextAppender(std::string& out) : out_(out) {}
  TextAppender& text(std::string_view text) {
    out_.append(text);
    return *this;
  }
  TextAppender& character(char c) {
    out_.push_back(c);
    return *this;
  }
  TextAppender& unsignedNumber(uint64_t value) { return put(putUnsigned(room_, value)); }
  TextAppender& signedNumber(int64_t value) { return put(putSigned(room_, value)); }
  TextAppender& padded(int64_t value, unsigned width) { return put(putPadded(room_, value, width)); }
  TextAppender& fixed(double value, unsigned decimals, unsigned width = 0) {
    return put(putFixed(room_, value, decimals, width));
  }

 private:
  TextAppender& put(const char* end) {
    out_.append(room_, size_t(end - room_));
    return *this;
  }
  std::string& out_;
  char room_[64];
};

}  // namespace gamebase
