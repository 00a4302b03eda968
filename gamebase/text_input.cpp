#include "text_input.h"

#include <cstdlib>
#include <cstring>

#include "file_names.h"
#include "output_file.h"

namespace gamebase {

namespace {

std::string lowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

std::string trimBlanks(const std::string& text) {
  size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return std::string();
  size_t e = text.find_last_not_of(" \t");
  return text.substr(b, e - b + 1);
}

}  // namespace

FILE* openSideFile(const std::string& name, const char* mode) {
  if (std::strpbrk(mode, "wa+")) ignoreFileSizeSignal();
  return std::fopen(resolveCaseInsensitive(name).c_str(), mode);
}

bool readLine(FILE* file, char* buffer, int size) {
  if (size <= 0) return false;
  // The stream is locked once for the line: getc takes and drops its lock
  // for every character, which made reading a list of some ten thousand
  // lines take milliseconds.
  flockfile(file);
  int n = 0;
  while (n < size - 1) {
    int c = getc_unlocked(file);
    if (c == EOF) break;
    if (c == '\r') {
      int next = getc_unlocked(file);
      if (next == '\n') {
        c = '\n';
      } else if (next != EOF) {
        std::ungetc(next, file);
      }
    }
    buffer[n++] = char(c);
    if (c == '\n') break;
  }
  funlockfile(file);
  buffer[n] = 0;
  return n > 0;
}

bool LineFile::open(const std::string& name) {
  file_ = openSideFile(name, "r");
  if (!file_) return false;
  std::setvbuf(file_, buffer_, _IOFBF, sizeof buffer_);
  flockfile(file_);
  return true;
}

LineFile::~LineFile() {
  if (!file_) return;
  funlockfile(file_);
  std::fclose(file_);
}

int parseInt(const char* text) {
  // A plain run of digits, too short to overflow, is read here: a side file
  // of ratings has tens of thousands of such numbers, and strtol weighs
  // every one for its locale, sign and overflow.
  long value = 0;
  int digits = 0;
  for (; digits < 18 && unsigned(text[digits] - '0') < 10; ++digits)
    value = value * 10 + (text[digits] - '0');
  if (digits > 0 && digits < 18) return int(value);
  return int(std::strtol(text, nullptr, 10));
}

bool IniFile::load(const std::string& path) {
  values_.clear();
  FILE* f = openSideFile(path, "rb");
  if (!f) return false;
  std::string text;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
  std::fclose(f);
  parse(text);
  return true;
}

void IniFile::parse(const std::string& text) {
  values_.clear();
  std::string section;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = trimBlanks(line);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      section = lowerAscii(trimBlanks(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = lowerAscii(trimBlanks(line.substr(0, eq)));
    values_.emplace(std::make_pair(section, key), trimBlanks(line.substr(eq + 1)));
  }
}

int IniFile::getInt(const std::string& section, const std::string& key, int fallback) const {
  auto it = values_.find({lowerAscii(section), lowerAscii(key)});
  if (it == values_.end()) return fallback;
  return parseInt(it->second.c_str());
}

}  // namespace gamebase
