#include "preferred_names.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "parallel_for.h"
#include "text_input.h"

namespace aliases {

using namespace gamebase;

size_t listShareStart(std::string_view text, unsigned k, unsigned parts) {
  if (k == 0) return 0;
  if (k >= parts) return text.size();
  const size_t at = size_t(uint64_t(text.size()) * k / parts);
  const size_t lineEnd = text.find('\n', at);
  return lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
}

std::vector<bool> listedNames(RunContext& context, std::string_view text, const NameList& names) {
  // A share of a few kilobytes at least: smaller lists are not worth waking
  // the threads for.
  const unsigned parts =
      unsigned(std::clamp<size_t>(text.size() >> 13, 1, std::max(1u, context.threads())));
  std::vector<std::vector<uint32_t>> found(parts);
  forEachPart(context, parts, [&](unsigned part) {
    std::vector<uint32_t> mine;
    forEachListedName(text, listShareStart(text, part, parts), listShareStart(text, part + 1, parts),
                      [&](std::string_view name) {
                        if (const uint32_t id = names.find(name); id != kNone) mine.push_back(id);
                      });
    found[part].swap(mine);
  });
  std::vector<bool> listed(names.size(), false);
  for (const std::vector<uint32_t>& mine : found)
    for (uint32_t id : mine) listed[id] = true;
  return listed;
}

bool readSideText(const std::string& name, std::string& text) {
  text.clear();
  LineFile file;
  if (!file.open(name)) return false;
  constexpr size_t kPiece = size_t(1) << 16;
  for (;;) {
    const size_t had = text.size();
    text.resize(had + kPiece);
    const size_t got = std::fread(text.data() + had, 1, kPiece, file.stream());
    text.resize(had + got);
    if (got < kPiece) break;
  }
  return true;
}

}  // namespace aliases
