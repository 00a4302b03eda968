#include "players_text.h"
#include "scrambles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "console.h"

namespace {

using gamebase::GameHeader;

// Every players length with a spread of source lengths, random texts with
// dashes and zero bytes: the players part read on its own must split as the
// whole text descrambled and ended at its first zero byte does, also when
// only the text may be read.
TEST(ReadPlayers, AgreesWithDescramblingTheWholeText) {
  std::mt19937 random(7);
  const char alphabet[] = "ab-\0XY z";
  for (unsigned p = 0; p < 64; ++p) {
    for (unsigned source : {0u, 1u, 2u, 7u, 31u, 62u, 63u}) {
      for (int round = 0; round < 4; ++round) {
        const unsigned n = p + source;
        std::vector<uint8_t> plain(n + 80);
        for (uint8_t& b : plain) b = uint8_t(alphabet[random() % 8]);
        GameHeader header{};
        header.setPlayersLength(p);
        header.setSourceLength(source);
        std::vector<uint8_t> stored = plain;
        gamebase::scrambleText(header, stored.data());
        const std::string text(reinterpret_cast<const char*>(plain.data()), p);
        gamebase::PlayerNames names;
        const bool split = gamebase::splitPlayers(text.c_str(), names);
        for (size_t available : {size_t(n), stored.size()}) {
          gamebase::PlayersText read;
          // A record whose text is all it holds beyond its header, or one with
          // bytes behind the text.
          std::vector<uint8_t> record(gamebase::kHeaderBytes, 0);
          record.insert(record.end(), stored.begin(), stored.begin() + long(available));
          const gamebase::RecordView game{record.data(), uint32_t(record.size()), header};
          ASSERT_EQ(gamebase::readPlayers(game, read), split)
              << "p " << p << " source " << source;
          EXPECT_EQ(std::string(read.bytes), text.c_str()) << "p " << p << " source " << source;
          EXPECT_EQ(read.length, std::strlen(text.c_str()));
          if (!split) continue;
          EXPECT_EQ(read.white(), names.white);
          EXPECT_EQ(read.black(), names.black);
        }
      }
    }
  }
}

}  // namespace
