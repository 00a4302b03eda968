// HEADCSV's text columns against their plain reference, for any header and
// any stored texts, converted and raw. The record is a heap block of exactly
// its bytes, so that a read past its end is reported.
//
// Input: 14 decoded header bytes, then the record's bytes behind the header
// (the stored texts first; zeros where the input is shorter than the texts).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "fuzz_support.h"
#include "header.h"
#include "record_view.h"
#include "row_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < gamebase::kHeaderBytes) return 0;
  gamebase::RecordView game;
  std::memcpy(game.header.bytes, data, gamebase::kHeaderBytes);
  const size_t behind = size - gamebase::kHeaderBytes;
  game.length =
      uint32_t(gamebase::kHeaderBytes + std::max<size_t>(behind, game.header.textLength()));
  const std::unique_ptr<uint8_t[]> record(new uint8_t[game.length]());
  std::memcpy(record.get() + gamebase::kHeaderBytes, data + gamebase::kHeaderBytes, behind);
  game.bytes = record.get();

  for (bool raw : {false, true}) {
    char fast[headcsv::kTextColumnsRoom];
    char plain[headcsv::kTextColumnsRoom];
    const char* fastEnd = headcsv::putTextColumns(fast, game, raw);
    const char* plainEnd = headcsv::reference::putTextColumns(plain, game, raw);
    if (std::string_view(fast, size_t(fastEnd - fast)) !=
        std::string_view(plain, size_t(plainEnd - plain)))
      fuzzing::fail(raw ? "putTextColumns, raw" : "putTextColumns");
  }
  return 0;
}
