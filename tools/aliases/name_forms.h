// The forms of a player's name that the grouping rules compare: the whole
// name up to letter case, blanks and periods; the surname folded to plain
// letters with the common transliterations unified; the given names as words
// and initials; and the edit distance between two folded surnames.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace aliases {

/// A name split at its first comma: the surname before it and the given
/// names behind it. A name without a comma, or with nothing but blanks and
/// periods behind it, is a bare surname.
struct NameParts {
  std::string_view surname;
  std::string_view given;  // empty for a bare surname
  bool bare() const { return given.empty(); }
};
NameParts splitName(std::string_view name);

/// Appends the name with its ASCII letters in lower case and its blanks and
/// periods dropped, without the comma of a bare surname: two names of one
/// key differ in nothing but letter case, blanks and periods.
void appendCaseKey(std::string_view name, std::string& out);

/// Appends the surname folded: letters in lower case, the accented letters
/// of the old code page as plain ones (sharp s as "ss"), everything but
/// letters and digits dropped; then, from the left, "tsch" as "ch", "sch" as
/// "sh", "ae", "oe" and "ue" as "a", "o" and "u", "ou" as "u", every "j" as
/// "y" and a final "w" as "v".
void appendFoldedSurname(std::string_view surname, std::string& out);

/// The given names as words: letters folded as in a surname (without the
/// transliterations), split at every byte that is neither letter nor digit.
/// A word of one letter is an initial.
struct GivenWords {
  static constexpr unsigned kMostWords = 16;
  char letters[128];
  uint8_t start[kMostWords];
  uint8_t length[kMostWords];
  unsigned count = 0;
  std::string_view word(unsigned k) const { return {letters + start[k], length[k]}; }
  /// Letters in all the words: the fuller of two given names has more.
  unsigned letterCount() const;
  /// The first letter, or 0 when there is no word.
  char initial() const { return count ? letters[0] : 0; }
};
GivenWords givenWords(std::string_view given);

/// Whether two given names can be one player's: both empty, or word by word
/// over the shorter list equal, or an initial and a word that starts with
/// it ("G" and "Garry"; "G" and "G K": one initial and two). A bare surname
/// and a given name are not.
bool compatibleGiven(const GivenWords& a, const GivenWords& b);

/// The edits two folded surnames may be apart, by the length of the shorter:
/// 2 from ten letters on, 1 from six, else none.
unsigned editsAllowed(size_t shorterLength);

/// Whether `a` and `b` are at most `limit` edits apart, an edit being the
/// insertion, deletion or substitution of a letter or the swap of two
/// neighbours (each letter swapped at most once).
bool withinEdits(std::string_view a, std::string_view b, unsigned limit);

}  // namespace aliases
