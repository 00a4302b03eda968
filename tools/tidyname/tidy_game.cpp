#include "tidy_game.h"

#include "record_encoder.h"

namespace tidyname {

using gamebase::GameHeader;

void applyYearRule(GameHeader& header) {
  if (header.year() == 1792) header.setYear(0);
}

void storeField(Text& field, const Text& rewritten, std::string* messages) {
  if (rewritten.length > kReplaceLimit && rewritten.length > field.length) {
    printRuleMessage(messages, "\nNot enough space to process all substitutions in:\n\"%s\"\n",
                     field.c_str());
    return;
  }
  field = rewritten;
}

void tidyTexts(const gamebase::RecordView& game, const PlayerRules& playerRules,
               const SourceRules& sourceRules, GameTexts& texts, std::string* messages) {
  char players[64];
  char source[64];
  gamebase::copyTexts(game, players, source);
  texts.players.read.assign(players);
  texts.source.read.assign(source);

  FieldEdit& p = texts.players;
  p.rewritten = p.read;
  applyPlayerRules(p.rewritten, playerRules, messages);
  p.kept = p.read;
  storeField(p.kept, p.rewritten, messages);

  FieldEdit& s = texts.source;
  s.rewritten = s.read;
  applySourceRules(s.rewritten, sourceRules, messages);
  s.kept = s.read;
  storeField(s.kept, s.rewritten, messages);
}

bool appendChange(const char* afterLabel, const FieldEdit& field, std::string& out) {
  if (field.read.view() == field.rewritten.view()) return false;
  out.append("before:  \"");
  out.append(field.read.c_str());
  out.append("\"\n");
  out.append(afterLabel);
  out.append(field.rewritten.c_str());
  out.append("\"\n\n");
  return true;
}

uint32_t encodeTidiedGame(const gamebase::RecordView& game, const GameTexts& texts,
                          std::string& out) {
  GameHeader header = game.header;
  applyYearRule(header);
  // Only the header and the texts change; the move block keeps its length,
  // and so the key it is stored under.
  return gamebase::encodeWithNewTexts(game, header, texts.players.kept.view(),
                                      texts.source.kept.view(), out);
}

}  // namespace tidyname
