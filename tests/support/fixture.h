// Test databases described in code: games with their players, source, year,
// result, ratings, opening code, flags and blocks, written as a real CBF/CBI
// pair; and the reverse, a database on disk read back into decoded games.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "header.h"

namespace fixture {

using Bytes = std::vector<uint8_t>;

struct Game {
  std::string players = "White,A-Black,B";
  std::string source = "Event";
  unsigned year = 1990;  // 0 = none
  unsigned result = 2;   // 0 Black won, 1 draw, 2 White won
  unsigned whiteElo = 0;
  unsigned blackElo = 0;
  unsigned eco = 0;
  unsigned ecoSubCode = 0;
  unsigned moveCount = 20;
  bool deleted = false;
  Bytes moves = {10, 20, 30, 40};  // descrambled move block
  Bytes annotation;                // stored as is
  Bytes startPosition;             // 33 bytes, or empty for none
  int checksum = -1;     // when 0..255: stored as byte 13 instead of the right value
  uint8_t extraBits10 = 0;  // bits 6 of byte 10 (not interpreted by the suite)
  uint8_t extraBits11 = 0;  // bit 6 of byte 11
};

/// The decoded header that describes `game` (checksum included).
gamebase::GameHeader headerOf(const Game& game);
/// The stored record of `game`: scrambled header, texts and moves, then the
/// annotation and start-position blocks.
Bytes encodeRecord(const Game& game);

/// Writes NAME.CBF and NAME.CBI (names used exactly as given) holding the
/// games in order, as a well-formed database.
void writeDatabase(const std::string& gamesPath, const std::string& indexPath,
                   const std::vector<Game>& games);
/// The same from raw records already encoded.
void writeRecords(const std::string& gamesPath, const std::string& indexPath,
                  const std::vector<Bytes>& records);

/// A game read back from a database on disk, decoded.
struct Decoded {
  gamebase::GameHeader header;
  std::string players;
  std::string source;
  Bytes moves;
  Bytes annotation;
  Bytes startPosition;
  Bytes stored;  // the whole stored record
};
/// Reads every game of the database through its index. Fails the current
/// test (and returns what it has) when the database is not well formed.
std::vector<Decoded> readDatabase(const std::string& gamesPath, const std::string& indexPath);

Bytes readFile(const std::string& path);
void writeFile(const std::string& path, const Bytes& bytes);
void writeText(const std::string& path, const std::string& text);
std::string readText(const std::string& path);
bool fileExists(const std::string& path);

}  // namespace fixture
