// A damaged database (the fuzzer flips, cuts and inserts bytes of sample
// databases) recovered as REINDEX recovers it: the walk reads both files
// from heap copies of exactly their lengths, so that AddressSanitizer
// reports any read outside them; every record it keeps lies inside the
// games file, is the length its header says, and overlaps no other; the
// kept records and the stretches left out cover the file; one thread and
// three find the same; the copy written from them is a well-formed
// database of exactly those records. The many-offsets checksum test is
// compared with the header's own at every offset.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "database_writer.h"
#include "fuzz_support.h"
#include "header.h"
#include "record_recovery.h"

namespace {

using namespace gamebase;
using fuzzing::fail;

RunContext::Settings threads(unsigned n) {
  RunContext::Settings settings;
  settings.threads = n;
  settings.threadsChosen = true;
  return settings;
}

void checkChecksums(const fuzzing::Bytes& games) {
  if (games.size() < kHeaderBytes) return;
  const size_t count = games.size() - kHeaderBytes + 1;
  std::vector<uint8_t> valid(count);
  findValidChecksums(games.data(), count, valid.data());
  for (size_t k = 0; k < count; ++k) {
    GameHeader h;
    h.loadStored(games.data() + k);
    if (valid[k] != (h.checksumValid() ? 1 : 0)) fail("the many-offsets checksum test differs");
  }
}

// The kept records and the stretches left out, in file order, tile the
// games file; each record is what its header says.
void checkCover(const fuzzing::Bytes& games, const Recovery& r) {
  std::vector<std::pair<uint64_t, uint64_t>> pieces;
  for (const auto& span : r.records) {
    if (span.offset > games.size() || games.size() - span.offset < span.length)
      fail("a kept record lies outside the games file");
    GameHeader h;
    h.loadStored(games.data() + span.offset);
    if (recordLength(h) != span.length) fail("a kept record's length is not its header's");
    pieces.push_back({span.offset, span.offset + span.length});
  }
  for (const ByteStretch& stretch : r.leftOut) pieces.push_back({stretch.from, stretch.to});
  std::sort(pieces.begin(), pieces.end());
  uint64_t at = 0;
  for (const auto& [from, to] : pieces) {
    if (from != at || to <= from) fail("records and stretches do not tile the games file");
    at = to;
  }
  if (at != games.size()) fail("records and stretches do not reach the end of the games file");
}

bool sameRecovery(const Recovery& a, const Recovery& b) {
  if (a.records.size() != b.records.size() || a.leftOut.size() != b.leftOut.size()) return false;
  for (size_t k = 0; k < a.records.size(); ++k)
    if (a.records[k].offset != b.records[k].offset || a.records[k].length != b.records[k].length)
      return false;
  return a.unknownToIndex == b.unknownToIndex && a.entriesAtNoRecord == b.entriesAtNoRecord &&
         a.repeatedEntries == b.repeatedEntries && a.staleChecksums == b.staleChecksums &&
         a.olderOutputFrom == b.olderOutputFrom;
}

void checkWritten(const fuzzing::Bytes& games, const Recovery& r) {
  const std::string name = fuzzing::scratchFile("REINDEX");
  DatabaseWriter writer;
  if (!writer.create(name + ".CBF", name + ".CBI")) fail("the copy could not be created");
  writer.appendRecords(games.data(), r.records.data(), r.records.size());
  if (!writer.finish()) fail("the copy could not be written");
  fuzzing::checkWrittenDatabase(name + ".CBF", name + ".CBI");
  const fuzzing::Bytes copy = fuzzing::readFile(name + ".CBF");
  uint64_t at = 0;
  for (const auto& span : r.records) {
    if (!std::equal(games.begin() + long(span.offset),
                    games.begin() + long(span.offset + span.length), copy.begin() + long(at)))
      fail("a record of the copy is not the one kept");
    at += span.length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzing::DatabaseFiles files = fuzzing::splitDatabase(data, size);
  checkChecksums(files.games);
  // Heap copies of exactly the files' lengths; an empty index is none.
  auto games = std::make_unique<uint8_t[]>(files.games.size());
  std::copy(files.games.begin(), files.games.end(), games.get());
  auto index = std::make_unique<uint8_t[]>(files.index.size());
  std::copy(files.index.begin(), files.index.end(), index.get());
  RecoveryInput input{games.get(), files.games.size(), files.index.empty() ? nullptr : index.get(),
                      files.index.size()};
  Recovery one, three;
  {
    RunContext context(threads(1));
    if (!recoverRecords(context, input, one)) fail("the recovery ran out of memory");
  }
  {
    RunContext context(threads(3));
    if (!recoverRecords(context, input, three)) fail("the recovery ran out of memory");
  }
  if (!sameRecovery(one, three)) fail("three threads found other records than one");
  checkCover(files.games, one);
  checkWritten(files.games, one);
  return 0;
}
