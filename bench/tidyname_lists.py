#!/usr/bin/env python3
"""Long side files for TIDYNAME: tidyname_lists.py OUTDIR

Writes namesub.dat and placesub.dat of 1,000 lines each and players.dat of
15,000 names into OUTDIR, the size of lists that users keep after years of
cleaning their collections. The output is the same on every run.

The names look like player and place names: the players and events of the
sample generator (sample/make_sample.cpp) with their usual other spellings,
so that a share of the lines do match games of a sample database, and many
more made-up names in the same style, which match nothing and only make the
lists long. Every line is a valid pair: none is circular, none has a
replacement long enough to run out of room.
"""

import os
import random
import re
import sys

LINES = 1000
PREFERRED = 15000

# The sample generator's players and events, read from its source so that
# the lists follow it when it changes.
def _sample_source():
    path = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                        "sample", "make_sample.cpp")
    with open(path) as f:
        return f.read()


def _sample_strings(source, name):
    body = re.search(r"\b%s\[\] = \{(.*?)\};" % name, source, re.S).group(1)
    return re.findall(r'"([^"]*)"', body)


_SOURCE = _sample_source()
SAMPLE_SURNAMES = _sample_strings(_SOURCE, "kSurnames")
SAMPLE_INITIALS = re.search(r'\bkInitials\[\] = "([^"]*)"', _SOURCE).group(1)
SAMPLE_EVENTS = _sample_strings(_SOURCE, "kEvents")

# Pieces of made-up names.
ONSETS = ["B", "D", "G", "K", "L", "M", "N", "P", "R", "S", "T", "V", "Z", "Ch", "Sh", "Kr",
          "Br", "Gr", "St", "Tr", "Pl", "Zh", "Dr", "Kh", "Fr", "H", "J", "W"]
VOWELS = ["a", "e", "i", "o", "u", "ia", "ie", "ou", "ei"]
MIDDLES = ["l", "r", "n", "m", "s", "t", "k", "d", "v", "b", "sh", "ch", "tz", "rn", "ld",
           "nd", "st", "lk", "rg"]
SURNAME_ENDS = ["ov", "ev", "in", "ski", "sky", "ic", "ovic", "enko", "yan", "ian", "shvili",
                "er", "mann", "sen", "son", "ek", "as", "is", "escu", "ides", "ez", "berg"]
PLACE_ENDS = ["burg", "grad", "ville", "stad", "heim", "ovo", "ice", "ia", "on", "ford",
              "dorf", "sk", "ino", "pur", "ala", "aca"]
PLACE_KINDS = [("ol", "Olympiad"), ("op", "Open"), ("ch", "championship"), ("zt", "Zonal"),
               ("izt", "Interzonal"), ("jr", "Juniors"), ("m", "match"), ("tt", "team")]
# Other ways of writing a surname: (pattern, replacement) at its end or inside.
SPELLINGS = [("ov$", "ow"), ("ov$", "off"), ("ev$", "ew"), ("sky$", "ski"), ("ski$", "sky"),
             ("ic$", "ich"), ("ic$", "itch"), ("ch", "tch"), ("j", "y"), ("y", "j"),
             ("ue", "u"), ("sh", "sch"), ("ian$", "jan"), ("yan$", "jan"), ("ks", "x"),
             ("v", "w"), ("enko$", "enco"), ("i", "y")]
SAMPLE_VARIANTS = [
    ("Kortchnoi", "Korchnoi"), ("Kasparow", "Kasparov"), ("Karpow", "Karpov"),
    ("Smyslow", "Smyslov"), ("Petrosjan", "Petrosian"), ("Botwinnik", "Botvinnik"),
    ("Spasski", "Spassky"), ("Belyavsky", "Beliavsky"), ("Jussupow", "Yusupov"),
    ("Azmajparashvili", "Azmaiparashvili"), ("Iwantschuk", "Ivanchuk"), ("Schirow", "Shirov"),
    ("Hubner", "Huebner"), ("Ljubojevich", "Ljubojevic"), ("Seirawan,Y", "Seirawan,Yasser"),
    ("Timman,J", "Timman,Jan"), ("Tal,M", "Tal,Mikhail"), ("Polgar,J", "Polgar,Judit"),
    ("Fischer,R", "Fischer,Robert"), ("Dsindsichashvili", "Dzindzichashvili"),
    ("Uhlman", "Uhlmann"), ("Tseshkovski", "Tseshkovsky"), ("Romanischin", "Romanishin"),
    ("Psachis", "Psakhis"), ("Akopjan", "Akopian"), ("Lputjan", "Lputian"),
    ("Wagenjan", "Vaganian"), ("Kamski", "Kamsky"), ("Gulco", "Gulko")]
SAMPLE_PLACES = [
    ("Manila ol", "Manila Olympiad"), ("Novi Sad ol", "Novi Sad Olympiad"),
    ("Munich", "Muenchen"), ("corr", "correspondence"), ("Reggio Emilia", "Reggio E"),
    ("New York", "New York USA"), ("Wijk aan Zee", "Wijk a Zee"), ("op", "Open"),
    ("Hastings", "Hastings ENG"), ("Tilburg", "Tilburg NED"), ("Biel", "Biel SUI")]


def is_word_char(c):
    return c.isascii() and c.isalnum()


def contains_whole_word(text, word):
    """The loader's circularity test: the first occurrence of `word` in
    `text` has no letter or digit right before or after it."""
    pos = text.find(word)
    if pos < 0:
        return False
    end = pos + len(word)
    if end < len(text) and is_word_char(text[end]):
        return False
    return pos == 0 or not is_word_char(text[pos - 1])


def made_up(rnd, ends):
    name = rnd.choice(ONSETS) + rnd.choice(VOWELS)
    for _ in range(rnd.randint(0, 2)):
        name += rnd.choice(MIDDLES) + rnd.choice(VOWELS)
    return name + rnd.choice(ends)


def other_spelling(rnd, name):
    """`name` written another way, or None when no spelling rule fits."""
    for pattern, replacement in rnd.sample(SPELLINGS, len(SPELLINGS)):
        if re.search(pattern, name):
            return re.sub(pattern, replacement, name, count=1)
    return None


def usable(pairs, seen, fro, to):
    if fro in seen or fro == to or not fro or len(to) > 30:
        return False
    if contains_whole_word(to, fro):
        return False
    seen.add(fro)
    pairs.append((fro, to))
    return True


def name_lines(rnd):
    pairs, seen = [], set()
    for fro, to in SAMPLE_VARIANTS:
        usable(pairs, seen, fro, to)
    while len(pairs) < LINES:
        surname = made_up(rnd, SURNAME_ENDS)
        variant = other_spelling(rnd, surname)
        if not variant:
            continue
        initial = rnd.choice(SAMPLE_INITIALS)
        form = rnd.randrange(4)
        if form == 0:
            usable(pairs, seen, variant, surname)
        elif form == 1:
            usable(pairs, seen, "%s,%s" % (variant, initial), "%s,%s" % (surname, initial))
        elif form == 2:
            usable(pairs, seen, "%s %s" % (initial, variant), "%s,%s" % (surname, initial))
        else:
            usable(pairs, seen, variant.upper(), surname)
    return pairs[:LINES]


def place_lines(rnd):
    pairs, seen = [], set()
    for fro, to in SAMPLE_PLACES:
        usable(pairs, seen, fro, to)
    while len(pairs) < LINES:
        place = made_up(rnd, PLACE_ENDS)
        short, long_form = rnd.choice(PLACE_KINDS)
        form = rnd.randrange(4)
        if form == 0:
            usable(pairs, seen, "%s %s" % (place, short), "%s %s" % (place, long_form))
        elif form == 1:
            variant = other_spelling(rnd, place)
            if variant:
                usable(pairs, seen, variant, place)
        elif form == 2:
            usable(pairs, seen, place.upper(), place)
        else:
            usable(pairs, seen, "%s-%s" % (place, short), "%s %s" % (place, long_form))
    return pairs[:LINES]


def preferred_names(rnd):
    names, seen = [], set()

    def add(name):
        if name not in seen:
            seen.add(name)
            names.append(name)

    # The sample's players in their tidy form, as the sample generator pairs
    # surname and initial.
    for player in range(400):
        add("%s,%s" % (SAMPLE_SURNAMES[player % len(SAMPLE_SURNAMES)],
                       SAMPLE_INITIALS[player % len(SAMPLE_INITIALS)]))
    while len(names) < PREFERRED:
        surname = made_up(rnd, SURNAME_ENDS)
        if rnd.randrange(3) == 0:
            add("%s,%s" % (surname, made_up(rnd, ["a", "o", "y", "ei", "an"])))
        else:
            add("%s,%s" % (surname, rnd.choice(SAMPLE_INITIALS)))
    return names


def write_pairs(path, note, pairs):
    with open(path, "w", newline="\n") as f:
        f.write("; %s\n" % note)
        for fro, to in pairs:
            f.write('"%s" = "%s"\n' % (fro, to))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: tidyname_lists.py OUTDIR")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    rnd = random.Random(1996)
    write_pairs(os.path.join(out, "namesub.dat"), "other spellings of player names",
                name_lines(rnd))
    write_pairs(os.path.join(out, "placesub.dat"), "event and place names", place_lines(rnd))
    with open(os.path.join(out, "players.dat"), "w", newline="\n") as f:
        f.write("".join(name + "\n" for name in preferred_names(rnd)))


if __name__ == "__main__":
    main()
