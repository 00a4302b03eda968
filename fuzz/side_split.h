// Side-file inputs: the file's bytes, and after the first zero byte (when
// there is one) a text to try what was loaded on.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace fuzzing {

struct SideInput {
  std::string file;
  std::string text;  // at most 63 bytes, as a players or source text
};

inline SideInput splitSideInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const void* zero = std::memchr(bytes, 0, size);
  SideInput input;
  if (!zero) {
    input.file.assign(bytes, size);
    return input;
  }
  const size_t at = size_t(static_cast<const char*>(zero) - bytes);
  input.file.assign(bytes, at);
  input.text.assign(bytes + at + 1, size - at - 1);
  const size_t end = input.text.find('\0');
  if (end != std::string::npos) input.text.resize(end);
  if (input.text.size() > 63) input.text.resize(63);
  return input;
}

}  // namespace fuzzing
