#include "fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "database_writer.h"
#include "game_database.h"
#include "scrambles.h"

namespace fixture {

// Order matters: bytes 10 and 11 are assigned whole, so the opening code, which shares byte 10,
// has to be set after them. The checksum comes last, once the other fields are final. A checksum
// of 0 or more then replaces the computed one, to describe a damaged game.
gamebase::GameHeader headerOf(const Game& g) {
  gamebase::GameHeader h;
  h.setYear(g.year);
  h.setResult(g.result);
  h.setMoveBlockLength(unsigned(g.moves.size()));
  h.setPlayersLength(unsigned(g.players.size()));
  h.setSourceLength(unsigned(g.source.size()));
  h.setAnnotationLength(unsigned(g.annotation.size()));
  h.setWhiteElo(g.whiteElo);
  h.setBlackElo(g.blackElo);
  h.bytes[10] = uint8_t((g.startPosition.empty() ? 0 : 1) | (g.extraBits10 & 0x40));
  h.bytes[11] = uint8_t(g.extraBits11 & 0x40);
  h.setEco(g.eco);
  h.setEcoSubCode(g.ecoSubCode);
  if (g.deleted) h.setDeleted();
  h.bytes[12] = uint8_t(g.moveCount);
  h.setChecksum();
  if (g.checksum >= 0) h.bytes[13] = uint8_t(g.checksum);
  return h;
}

// Text and moves are scrambled with the plain header, so the header itself is scrambled in a copy.
// Annotation and start position are stored as they are.
Bytes encodeRecord(const Game& g) {
  gamebase::GameHeader h = headerOf(g);
  Bytes text(g.players.begin(), g.players.end());
  text.insert(text.end(), g.source.begin(), g.source.end());
  Bytes moves = g.moves;
  gamebase::scrambleText(h, text.data());
  gamebase::scrambleMoves(h, moves.data());
  gamebase::GameHeader stored = h;
  stored.scramble();
  Bytes record;
  record.reserve(14 + text.size() + moves.size() + g.annotation.size() + g.startPosition.size());
  for (uint8_t b : stored.bytes) record.push_back(b);
  for (const Bytes* block : std::initializer_list<const Bytes*>{&text, &moves, &g.annotation, &g.startPosition})
    for (uint8_t b : *block) record.push_back(b);
  return record;
}

void writeRecords(const std::string& gamesPath, const std::string& indexPath,
                  const std::vector<Bytes>& records) {
  Bytes games;
  Bytes index(4);
  uint32_t n = uint32_t(records.size());
  gamebase::putBigEndian32(index.data(), n + 1);
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t entry[4];
    // An entry is the record's offset plus its zero-based number plus 2. Records of 40 and 30
    // bytes give the index 3, 2, 43, 74: the game count plus 1, two entries, and an end entry.
    gamebase::putBigEndian32(entry, uint32_t(games.size()) + i + 2);
    index.insert(index.end(), entry, entry + 4);
    games.insert(games.end(), records[i].begin(), records[i].end());
  }
  uint8_t end[4];
  gamebase::putBigEndian32(end, uint32_t(games.size()) + n + 2);
  index.insert(index.end(), end, end + 4);
  writeFile(gamesPath, games);
  writeFile(indexPath, index);
}

void writeDatabase(const std::string& gamesPath, const std::string& indexPath,
                   const std::vector<Game>& games) {
  std::vector<Bytes> records;
  for (const Game& g : games) records.push_back(encodeRecord(g));
  writeRecords(gamesPath, indexPath, records);
}

std::vector<Decoded> readDatabase(const std::string& gamesPath, const std::string& indexPath) {
  std::vector<Decoded> out;
  Bytes games = readFile(gamesPath);
  Bytes index = readFile(indexPath);
  auto entry = [&](size_t k) {
    return uint32_t(index[k * 4]) << 24 | uint32_t(index[k * 4 + 1]) << 16 |
           uint32_t(index[k * 4 + 2]) << 8 | index[k * 4 + 3];
  };
  if (index.size() < 4) {
    ADD_FAILURE() << indexPath << " is shorter than 4 bytes";
    return out;
  }
  uint32_t n = entry(0) - 1;
  // Only the count and one entry per game are required; the end entry is not read.
  if (index.size() < (size_t(n) + 1) * 4) {
    ADD_FAILURE() << indexPath << " holds fewer entries than it claims";
    return out;
  }
  for (uint32_t i = 0; i < n; ++i) {
    // Undoes the sum made in writeRecords: 43 - 1 - 2 gives 40. An entry that is too small wraps
    // round to a huge offset, which the next check catches.
    uint32_t offset = entry(i + 1) - i - 2;
    if (size_t(offset) + 14 > games.size()) {
      ADD_FAILURE() << "game " << i + 1 << " lies outside " << gamesPath;
      return out;
    }
    Decoded d;
    std::copy(games.begin() + offset, games.begin() + offset + 14, d.header.bytes);
    // Must come before any length is read, since the lengths decide where each block starts.
    d.header.descramble();
    uint32_t length = gamebase::recordLength(d.header);
    if (size_t(offset) + length > games.size()) {
      ADD_FAILURE() << "game " << i + 1 << " runs past the end of " << gamesPath;
      return out;
    }
    const uint8_t* p = games.data() + offset;
    // Keeps the record exactly as the file holds it, still scrambled.
    d.stored.assign(p, p + length);
    Bytes text(p + 14, p + 14 + d.header.textLength());
    gamebase::scrambleText(d.header, text.data());
    d.players.assign(text.begin(), text.begin() + d.header.playersLength());
    d.source.assign(text.begin() + d.header.playersLength(), text.end());
    p += 14 + d.header.textLength();
    d.moves.assign(p, p + d.header.moveBlockLength());
    gamebase::scrambleMoves(d.header, d.moves.data());
    p += d.header.moveBlockLength();
    d.annotation.assign(p, p + d.header.annotationLength());
    p += d.header.annotationLength();
    if (d.header.hasStartPosition()) d.startPosition.assign(p, p + 33);
    out.push_back(std::move(d));
  }
  return out;
}

// A file that cannot be opened gives an empty result, the same as an empty file.
Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void writeText(const std::string& path, const std::string& text) {
  writeFile(path, Bytes(text.begin(), text.end()));
}

std::string readText(const std::string& path) {
  Bytes b = readFile(path);
  return std::string(b.begin(), b.end());
}

// True for a directory as well, since only the success of stat counts.
bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace fixture
