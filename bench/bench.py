#!/usr/bin/env python3
"""The benchmark behind `make bench`: bench.py BUILD

Makes a sample database of BENCH_GAMES games (default 1,000,000) with the
project's generator, copies it with cp (as users' files usually arrive), and
writes the side files the programs read, in a scratch folder (BENCH_DATA,
default bench/data) once, and reuses it while the generator and the game count
stay the same. Then it times the baselines (cat of both files to /dev/null,
the read-once limit; cp of both files; a mapped read, for information) and
every program mode that matters, each BENCH_RUNS times (default 7) after one
warm-up run, and prints one table, which also goes to bench/results.md.

With BENCH_PREVIOUS=DIR (a folder of earlier binaries of the programs, such as
another build's bin folder), every mode runs the earlier binary too, run for
run with the new one, for at least 15 rounds, and the table gives the median
of the paired ratios new / earlier beside a target of at most 1.10.

BENCH_ONLY=REGEX times only the modes whose label the regular expression
finds (the baselines always), for a quick look at a few of them.

With BENCH_HUGE=1 it then builds a database near the format's cap from as many
copies of the sample as fit below 4 GiB (index entries wrap past 2^32), runs
every mode that does not change the database on it BENCH_HUGE_RUNS times
(default 3), and compares each time with the same mode's time on the sample.
GAMEBASE_THREADS, when set, is passed on to the programs.

Wall time is the median of the runs. Peak memory is the largest resident set
of the runs, as benchrun (bench_run.cpp) reads it from getrusage of the child,
so it includes the pages of the mapped files the program touched. Programs that change a database in
place run on a fresh copy each time; the copy is made and flushed to disk
outside the timed region, and so is every output a run leaves behind.
"""

import datetime
import hashlib
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import time
from dataclasses import dataclass, field

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GAMES = int(os.environ.get("BENCH_GAMES", "1000000"))
RUNS = max(1, int(os.environ.get("BENCH_RUNS", "7")))
SEED = os.environ.get("BENCH_SEED", "1996")
DATA = os.path.abspath(os.environ.get("BENCH_DATA", os.path.join(REPO, "bench", "data")))
RESULTS = os.path.join(REPO, "bench", "results.md")
NOTES = os.path.join(REPO, "bench", "notes.md")
MIB = 1024 * 1024
BENCHRUN = "benchrun"  # set to the built helper in main()
# Program image, C library, stdio and the programs' fixed buffers.
FIXED_ALLOWANCE = 16 * MIB

PROGRAMS = ["VERISEAL", "TIDYNAME", "TWINHUNT", "LINEUP", "PICKGAME", "SHEARER",
            "GRADER", "TALLIER", "OPENSUM", "MENDER", "ODDSGAP", "HEADCSV", "REINDEX",
            "UNDELETE", "ALIASES"]
HUGE = os.environ.get("BENCH_HUGE", "") not in ("", "0")
HUGE_RUNS = max(1, int(os.environ.get("BENCH_HUGE_RUNS", "3")))
# Per thread: the read buffers of the scan and its chunk results.
PER_THREAD_ALLOWANCE = 2 * MIB
THREADS = int(os.environ.get("GAMEBASE_THREADS", "0") or 0) or os.cpu_count()
ONLY = os.environ.get("BENCH_ONLY", "")
PREVIOUS = os.path.abspath(os.environ["BENCH_PREVIOUS"]) if os.environ.get("BENCH_PREVIOUS") else ""
# The paired comparison with earlier binaries: its least number of rounds and
# the most a new binary may take against the earlier one.
PREVIOUS_RUNS = 15
PREVIOUS_TARGET = 1.10
if PREVIOUS:
    RUNS = max(RUNS, PREVIOUS_RUNS)


@dataclass
class Mode:
    label: str
    program: str
    args: list
    baseline: str            # "read" or "copy": what the ratio is taken against
    target: tuple            # ("ratio", at most) or ("rate", games/s at least)
    bytes_per_game: int = 0  # the program's own data structures per game
    in_place: bool = False   # changes the database: runs on a fresh copy
    outputs: list = field(default_factory=list)  # files a run leaves behind
    quiet: bool = False      # standard output goes to /dev/null
    side: dict = field(default_factory=dict)  # side files of its own, by name
    # The memory bound is this many MiB plus per_name bytes per distinct name
    # (as the program's log tells them) instead of the files' size and the
    # per-game structures.
    fixed_mib: int = 0
    per_name: int = 0


def mender_dat(limit):
    """mender.dat with the rating limit given and the names of the players
    known to play above it."""
    return "%d\n; ratings above the limit that are genuine\n" % limit + "".join(
        name + "\n" for name in ["Kasparov", "Karpov", "Anand", "Kramnik", "Ivanchuk",
                                 "Topalov", "Shirov", "Gelfand"])


# The MENDER mode that reports much: with the limit 2510 a rating is cleared
# in about a third of the sample's games (some 375,000 report lines for a
# million games), where the usual limit clears a few.
MENDER_THIRD_LIMIT = 2510


# Per-game structures: TWINHUNT keeps a 16-byte signature and a 4-byte place
# (later the delete list) per game, and 24 bytes more while it sorts; LINEUP 4 bytes of order and 8 of location plus its key
# columns (Year 2, Source 26, White 16, Black 16, Result 1, ECO 7, Length 1).
# Targets: ("ratio", x) against the mode's baseline, ("rate", games/s), and
# optionally an absolute time in seconds that the median must stay below.
MODES = [
    Mode("VERISEAL -practice", "VERISEAL", ["-practice", "BENCH"], "cat", ("ratio", 1.0)),
    Mode("VERISEAL repair (fresh copy)", "VERISEAL", ["WORK"], "cat", ("patch",),
         in_place=True),
    Mode("TIDYNAME all switches, long lists", "TIDYNAME", ["BENCH"], "copy", ("rate", 4000000),
         outputs=["TIDYNAME.CBF", "TIDYNAME.CBI"]),
    Mode("TWINHUNT conservative -p", "TWINHUNT", ["conservative", "BENCH", "-p"], "cat",
         ("ratio", 2.0, 0.044), bytes_per_game=44, outputs=["TWINHUNT.OUT"]),
    Mode("TWINHUNT liberal -p", "TWINHUNT", ["liberal", "BENCH", "-p"], "cat",
         ("ratio", 2.0, 0.044), bytes_per_game=44, outputs=["TWINHUNT.OUT"]),
    Mode("TWINHUNT radical -p", "TWINHUNT", ["radical", "BENCH", "-p"], "cat",
         ("ratio", 2.0, 0.044), bytes_per_game=44, outputs=["TWINHUNT.OUT"]),
    Mode("TWINHUNT radical (fresh copy)", "TWINHUNT", ["radical", "WORK"], "cat", ("patch",),
         bytes_per_game=44, in_place=True, outputs=["TWINHUNT.OUT"]),
    Mode("LINEUP default keys (YSWBR)", "LINEUP", ["BENCH"], "copy", ("ratio", 1.5, 0.21),
         bytes_per_game=12 + 2 + 26 + 16 + 16 + 1, outputs=["LINEUP.CBF", "LINEUP.CBI"]),
    Mode("LINEUP wbSEL", "LINEUP", ["BENCH", "wbSEL"], "copy", ("ratio", 1.5),
         bytes_per_game=12 + 16 + 16 + 26 + 7 + 1, outputs=["LINEUP.CBF", "LINEUP.CBI"]),
    Mode("PICKGAME selective (-name=Kasparov -result=W)", "PICKGAME",
         ["-name=Kasparov", "-result=W", "BENCH"], "cat", ("ratio", 1.0),
         outputs=["PICKGAME.CBF", "PICKGAME.CBI"]),
    Mode("PICKGAME broad (-year=0-3000 -name=a)", "PICKGAME",
         ["-year=0-3000", "-name=a", "BENCH"], "copy", ("ratio", 1.2),
         outputs=["PICKGAME.CBF", "PICKGAME.CBI"]),
    Mode("SHEARER default", "SHEARER", ["BENCH"], "copy", ("ratio", 1.5),
         outputs=["SHEARER.CBF", "SHEARER.CBI"]),
    Mode("GRADER -practice", "GRADER", ["-practice", "BENCH"], "cat", ("ratio", 1.0)),
    Mode("GRADER (fresh copy)", "GRADER", ["WORK"], "cat", ("patch",), in_place=True),
    Mode("MENDER -practice", "MENDER", ["-practice", "BENCH"], "cat", ("ratio", 1.0)),
    Mode("MENDER (fresh copy)", "MENDER", ["WORK"], "cat", ("patch",), in_place=True),
    Mode("MENDER -practice, a third of the games cleared (to /dev/null)", "MENDER",
         ["-practice", "BENCH"], "cat", ("ratio", 2.0), quiet=True,
         side={"mender.dat": mender_dat(MENDER_THIRD_LIMIT)}),
    Mode("TALLIER", "TALLIER", ["BENCH", "-limit=100"], "cat", ("ratio", 2.0, 0.042)),
    Mode("OPENSUM", "OPENSUM", ["BENCH"], "cat", ("ratio", 1.0)),
    Mode("OPENSUM -player=Kasparov", "OPENSUM", ["-player=Kasparov", "BENCH"], "cat",
         ("ratio", 2.0)),
    Mode("ODDSGAP", "ODDSGAP", ["BENCH"], "cat", ("ratio", 1.0)),
    Mode("HEADCSV (to /dev/null)", "HEADCSV", ["BENCH"], "csv", ("ratio", 1.0),
         quiet=True),
    # REINDEX against the durable copy: it writes a new database and syncs it.
    # On the whole database the index is right as it stands; with the index
    # cut to a tenth (CUT: the games file of BENCH, the first tenth of its
    # index) every offset of the games file is searched for records.
    Mode("REINDEX (whole)", "REINDEX", ["BENCH"], "durable", ("ratio", 1.2),
         bytes_per_game=16, outputs=["REINDEX.CBF", "REINDEX.CBI"]),
    Mode("REINDEX (index cut to a tenth)", "REINDEX", ["CUT"], "durable", ("ratio", 3.0),
         bytes_per_game=100, outputs=["REINDEX.CBF", "REINDEX.CBI"]),
    Mode("UNDELETE -practice", "UNDELETE", ["-practice", "BENCH"], "cat", ("ratio", 1.0)),
    Mode("ALIASES", "ALIASES", ["BENCH"], "cat", ("ratio", 3.0),
         outputs=["ALIASES.TXT", "NAMESUB.NEW"], fixed_mib=64, per_name=300),
    Mode("ALIASES, many names (MANY: 250,000 names)", "ALIASES", ["MANY"], "manycat",
         ("ratio", 50.0), outputs=["ALIASES.TXT", "NAMESUB.NEW"], fixed_mib=64, per_name=300),
]

# The database of many names for ALIASES: a million games of tournaments
# whose 650,000 players use about 250,000 spellings, with the truth of each.
MANY_ARGS = ["-variants", "-players=650000", "MANY", "1000000"]

# The in-place real runs ("patch" target) are judged against the same
# program's practice run plus the patch baseline: writing the headers that
# the run changes back in place, one positioned write each, and syncing them.
PRACTICE_OF = {
    "VERISEAL repair (fresh copy)": "VERISEAL -practice",
    "GRADER (fresh copy)": "GRADER -practice",
    "MENDER (fresh copy)": "MENDER -practice",
    "TWINHUNT radical (fresh copy)": "TWINHUNT radical -p",
}


# ---------------------------------------------------------------- side files

# The sample generator's players, as the long TIDYNAME lists name them.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tidyname_lists import SAMPLE_INITIALS as INITIALS  # noqa: E402
from tidyname_lists import SAMPLE_SURNAMES as SURNAMES  # noqa: E402


def preferred_name(player):
    """The tidy spelling of the sample generator's player number `player`."""
    return "%s,%s" % (SURNAMES[player % len(SURNAMES)], INITIALS[player % len(INITIALS)])


def side_files():
    """The side files of a realistic run, by name: every TIDYNAME switch on, a
    modest list of the user's own substitutions, a preferred-name list and a
    rating list covering every player of the sample, and a rating limit that
    only a few games exceed."""
    files = {}
    files["tidyname.ini"] = "[Player]\n" + "".join("%s=1\n" % k for k in [
        "CharSubst", "UserSubst", "Pivot", "RemoveExtraSpaces", "RemoveTerminalPeriod",
        "AddComma", "Remove2ndInitial", "RemoveTrailingParen", "TurnPeriodIntoComma",
        "RemovePlaceHolder", "ReverseName", "RemoveTitles", "Unparen", "RemoveTrailing01"]) + \
        "\n[Source]\n" + "".join("%s=1\n" % k for k in [
            "CharSubst", "UserSubst", "RemoveExtraSpaces", "Unparen", "RemoveBrokenBracket",
            "NormalizeInformant", "RemoveDiskTags"])
    files["namesub.dat"] = "; transliterations, one spelling per player\n" + "".join(
        '"%s" = "%s"\n' % pair for pair in [
            ("Kortchnoi", "Korchnoi"), ("Huebner", "Hubner"), ("Kasparow", "Kasparov"),
            ("Karpow", "Karpov"), ("Smyslow", "Smyslov"), ("Petrosjan", "Petrosian"),
            ("Botwinnik", "Botvinnik"), ("Spasski", "Spassky"), ("Belyavsky", "Beliavsky"),
            ("Jussupow", "Yusupov"), ("Kir Georgiev", "Georgiev Ki"),
            ("Azmajparashvili", "Azmaiparashvili")])
    files["placesub.dat"] = "; event names as this collection writes them\n" + "".join(
        '"%s" = "%s"\n' % pair for pair in [
            ("Manila ol", "Manila Olympiad"), ("Novi Sad ol", "Novi Sad Olympiad"),
            ("Munich", "Muenchen"), ("Moscow", "Moskva"), ("corr", "correspondence"),
            ("Reggio Emilia", "Reggio E")])
    files["players.dat"] = "".join(preferred_name(p) + "\n" for p in range(400))
    files["TWINHUNT.CFG"] = "".join("%s=%d\n" % kv for kv in [
        ("VariationBonus", 3), ("CommentsBonus", 1), ("PlayersBonus", 1), ("SourceBonus", 1),
        ("YearBonus", 8), ("EloBonus", 4), ("ResultBonus", 8), ("ECOBonus", 1)])
    lines = []
    for p in range(400):
        lines.append('"%s"\n' % preferred_name(p))
        for year in range(1970, 2027):
            lines.append("%d %d\n" % (year, 2200 + (p * 37 + year * 11) % 500))
        lines.append("\n")
    files["grader.dat"] = "".join(lines)
    files["mender.dat"] = mender_dat(2740)
    return files


def write_side_files(files):
    for name, text in files.items():
        with open(os.path.join(DATA, name), "w", newline="\n") as f:
            f.write(text)


def usual_side_files(mode):
    """The usual side files of those a mode has its own of, to restore after it."""
    usual = side_files()
    return {name: usual[name] for name in mode.side}


# ---------------------------------------------------------------- running

def run_once(argv, log_base, out=None):
    """Runs argv in DATA through benchrun, with its output in log files (its
    standard output in `out` when given); returns (seconds, peak resident
    KiB, exit status, user seconds, system seconds)."""
    line = subprocess.run([BENCHRUN, out or log_base + ".out", log_base + ".err"] + argv,
                          check=True, stdout=subprocess.PIPE, text=True).stdout.split()
    return float(line[0]), int(line[1]), int(line[2]), float(line[3]), float(line[4])


def remove(names):
    for name in names:
        try:
            os.remove(os.path.join(DATA, name))
        except FileNotFoundError:
            pass


def cp(source, target):
    subprocess.run(["cp", "--reflink=never", source, target], check=True, cwd=DATA)


def fresh_copy(name="BENCH"):
    for ext in (".CBF", ".CBI"):
        cp(name + ext, "WORK" + ext)


class Command:
    """One command the benchmark times, with what has to happen before and
    after each run of it (outside the timed region)."""

    def __init__(self, argv, log, before=None, after=None, out=None):
        self.argv, self.before, self.after, self.out = argv, before, after, out
        self.log = os.path.join(DATA, "logs", log)
        self.times, self.peaks, self.statuses, self.user, self.system = [], [], [], [], []

    def median(self):
        return statistics.median(self.times)

    def cpu(self):
        """Median user and system seconds."""
        return statistics.median(self.user), statistics.median(self.system)

    def peak_mib(self):
        return max(self.peaks) / 1024.0


def measure(commands, runs=None):
    """Runs the commands in turn, `runs` (default RUNS) + 1 rounds, and keeps the figures of
    every round but the first (the warm-up). Taking turns with its baseline
    lets a program's ratio ride out the load that others put on a shared
    machine."""
    for round_number in range((runs or RUNS) + 1):
        for command in commands:
            if command.before:
                command.before()
            os.sync()  # no write-back of earlier runs going on while this one is timed
            seconds, peak_kib, status, user, system = run_once(command.argv, command.log,
                                                               command.out)
            if command.after:
                command.after()
            if round_number > 0:
                command.times.append(seconds)
                command.peaks.append(peak_kib)
                command.statuses.append(status)
                command.user.append(user)
                command.system.append(system)


def paired_ratio(program, baseline):
    """The median of the program's time over its baseline's time in the same
    round: both runs of a pair lie seconds apart, so a burst of load from
    other users of the machine mostly falls on both. The baseline is a
    Command or a list of per-round times."""
    times = baseline if isinstance(baseline, list) else baseline.times
    return statistics.median(p / b for p, b in zip(program.times, times))


def usage_shows(path):
    """True when the program exists and prints its usage text when run bare."""
    if not os.access(path, os.X_OK):
        return False
    log = os.path.join(DATA, "logs", "usage")
    try:
        status = run_once([path], log)[2]
    except OSError:
        return False
    with open(log + ".err", "rb") as err:
        return status == 1 and b"Syntax" in err.read()


# ---------------------------------------------------------------- preparing

def source_digest():
    with open(os.path.join(REPO, "sample", "make_sample.cpp"), "rb") as f:
        return hashlib.sha1(f.read()).hexdigest()[:12]


def prepare(bin_dir):
    os.makedirs(os.path.join(DATA, "logs"), exist_ok=True)
    os.chdir(DATA)
    stamp = "%d games, seed %s, generator %s\n" % (GAMES, SEED, source_digest())
    stamp_path = os.path.join(DATA, "BENCH.stamp")
    have = os.path.exists(stamp_path) and open(stamp_path).read() == stamp and \
        all(os.path.exists(os.path.join(DATA, "BENCH" + e)) for e in (".CBF", ".CBI"))
    if not have:
        print("Writing the sample database (%d games) into %s ..." % (GAMES, DATA), flush=True)
        remove(["BENCH.stamp"])
        start = time.perf_counter()
        if os.spawnv(os.P_WAIT, os.path.join(bin_dir, "makesample"),
                     ["makesample", "MADE", str(GAMES), SEED]) != 0:
            sys.exit("makesample failed")
        # Measured on files copied with cp, as users' files usually arrive.
        for ext in (".CBF", ".CBI"):
            cp("MADE" + ext, "BENCH" + ext)
        remove(["MADE.CBF", "MADE.CBI"])
        print("... done in %.1f s" % (time.perf_counter() - start), flush=True)
        with open(stamp_path, "w") as f:
            f.write(stamp)
    else:
        # Copied again for every run: how fast even `cat` reads a file depends
        # on how its pages came into the cache (written by cp, or read back
        # from the disk after a restart: up to twice as slow on this kind of
        # machine), so every run starts from the same state, a fresh copy.
        for ext in (".CBF", ".CBI"):
            cp("BENCH" + ext, "FRESH" + ext)
            os.replace(os.path.join(DATA, "FRESH" + ext), os.path.join(DATA, "BENCH" + ext))
    write_side_files(side_files())
    # TIDYNAME with the lists users keep after years: 1,000 substitutions of
    # names and of places, 15,000 preferred names.
    subprocess.run([sys.executable, os.path.join(REPO, "bench", "tidyname_lists.py"), DATA],
                   check=True, stdout=subprocess.DEVNULL)
    # The CSV that HEADCSV writes, for the baseline of reading it once.
    headcsv = os.path.join(bin_dir, "HEADCSV")
    if os.access(headcsv, os.X_OK):
        with open(os.path.join(DATA, "BENCH.csv"), "wb") as out:
            subprocess.run([headcsv, "BENCH"], stdout=out, check=True, cwd=DATA)
    many_stamp = "%s, generator %s\n" % (" ".join(MANY_ARGS), source_digest())
    many_stamp_path = os.path.join(DATA, "MANY.stamp")
    if not (os.path.exists(many_stamp_path) and open(many_stamp_path).read() == many_stamp):
        remove(["MANY.stamp"])
        if subprocess.run([os.path.join(bin_dir, "makesample")] + MANY_ARGS, cwd=DATA,
                          stderr=subprocess.DEVNULL).returncode != 0:
            sys.exit("makesample -variants failed")
        with open(many_stamp_path, "w") as f:
            f.write(many_stamp)
    # TIDYNAME reads tidyname.ini from the folder that holds its executable.
    tidyname = os.path.join(bin_dir, "TIDYNAME")
    remove(["TIDYNAME"])
    if os.path.exists(tidyname):
        shutil.copy2(tidyname, os.path.join(DATA, "TIDYNAME"))
    remove(["WORK.CBF", "WORK.CBI"])
    shutil.rmtree(os.path.join(DATA, "copy"), ignore_errors=True)
    # REINDEX's damaged input: BENCH's games file with a tenth of its index.
    remove(["CUT.CBF", "CUT.CBI"])
    os.symlink("BENCH.CBF", os.path.join(DATA, "CUT.CBF"))
    with open(os.path.join(DATA, "BENCH.CBI"), "rb") as f:
        index = f.read()
    with open(os.path.join(DATA, "CUT.CBI"), "wb") as f:
        f.write(index[:len(index) // 10 // 4 * 4])


def make_huge():
    """HUGE.CBF/.CBI: as many copies of the sample, one after the other, as
    fit below 4 GiB. Entry k + 1 of game k is its offset plus k + 2, modulo
    2^32, so each copy's entries are the sample's plus a constant."""
    import array
    size = os.path.getsize(os.path.join(DATA, "BENCH.CBF"))
    copies = (2 ** 32 - 1) // size
    stamp = "%d copies of %s" % (copies, open(os.path.join(DATA, "BENCH.stamp")).read())
    stamp_path = os.path.join(DATA, "HUGE.stamp")
    if os.path.exists(stamp_path) and open(stamp_path).read() == stamp:
        return copies
    print("Writing the huge database (%d copies of the sample) ..." % copies, flush=True)
    remove(["HUGE.stamp"])
    with open(os.path.join(DATA, "HUGE.CBF"), "wb") as out:
        subprocess.run(["cat"] + ["BENCH.CBF"] * copies, stdout=out, check=True, cwd=DATA)
    entries = array.array("I")
    with open(os.path.join(DATA, "BENCH.CBI"), "rb") as f:
        entries.frombytes(f.read())
    if sys.byteorder == "little":
        entries.byteswap()
    games = entries[0] - 1
    assert len(entries) >= games + 2, "the sample's index has no end entry"
    total = array.array("I", [copies * games + 1])
    for c in range(copies):
        shift = c * (size + games)
        last = games + 2 if c == copies - 1 else games + 1
        total.extend((e + shift) & 0xFFFFFFFF for e in entries[1:last])
    if sys.byteorder == "little":
        total.byteswap()
    with open(os.path.join(DATA, "HUGE.CBI"), "wb") as f:
        f.write(total.tobytes())
    with open(stamp_path, "w") as f:
        f.write(stamp)
    return copies


# ---------------------------------------------------------------- reporting

def machine_line():
    model = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    memory = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") / 1024 ** 3
    return "%d cores (%s), %.0f GiB memory, %s %s" % (
        os.cpu_count(), model, memory, platform.system(), platform.release())


def fmt_rate(rate):
    return "{:,.0f}".format(rate)


def baseline_commands(bin_dir, name="BENCH"):
    """The references, by name: reading both files once with cat (the
    read-once limit); copying them with cp as it copies through user space;
    reading the CSV that HEADCSV writes once; reading both files through a
    mapping, and cp handing the copy to the kernel (copy_file_range), both
    for information."""
    copy_dir = os.path.join(DATA, "copy")
    os.makedirs(copy_dir, exist_ok=True)
    drop_copy = lambda: remove(["copy/%s.CBF" % name, "copy/%s.CBI" % name])
    files = [name + ".CBF", name + ".CBI"]
    return {
        "cat": Command(["cat"] + files, "cat", out="/dev/null"),
        "copy": Command(["cp", "--reflink=never"] + files + [copy_dir + "/"], "cp",
                        after=drop_copy),
        "durable": Command(["sh", "-c", "cp --reflink=never %s %s copy/ && sync -d copy/%s copy/%s"
                            % (files[0], files[1], files[0], files[1])], "cp_sync",
                           after=drop_copy),
        "csvcat": Command(["cat", "BENCH.csv"], "csvcat", out="/dev/null"),
        "manycat": Command(["cat", "MANY.CBF", "MANY.CBI"], "manycat", out="/dev/null"),
        "read": Command([os.path.join(bin_dir, "readbaseline"), name], "readbaseline"),
        "offload": Command(["cp"] + files + [copy_dir + "/"], "cp_offload", after=drop_copy),
    }


BASELINE_LABELS = {
    "cat": "cat baseline (cat of both files to /dev/null: reading them once)",
    "copy": "copy baseline (cp --reflink=never: read and write through user space)",
    "durable": "durable copy (cp --reflink=never, then fdatasync of both copies)",
    "csvcat": "cat of HEADCSV's output to /dev/null",
    "manycat": "cat of MANY.CBF and MANY.CBI (ALIASES's database of many names) to /dev/null",
    "read": "mapped read (map both files, touch every byte), for information",
    "offload": "cp with its default copy offload (copy_file_range), for information",
}


def judge(mode, command, ratio, bound_mib):
    if any(s != 0 for s in command.statuses):
        return "FAILED (exit status %s)" % ",".join(str(s) for s in sorted(set(command.statuses)))
    if mode.target[0] == "info":
        return "for information"
    if mode.target[0] == "patch":
        allowed = mode_allowed.get(mode.label)
        if allowed is None:
            return "for information"
        return "met" if command.median() <= allowed else "MISSED (time)"
    if mode.target[0] == "ratio":
        time_ok = ratio <= mode.target[1]
        if len(mode.target) > 2:
            time_ok = time_ok and command.median() < mode.target[2]
    else:
        time_ok = GAMES / command.median() >= mode.target[1]
    if not time_ok:
        return "MISSED (time)"
    if command.peak_mib() > bound_mib:
        return "MISSED (memory)"
    return "met"


def run_modes(bin_dir, data_bytes, practice_medians):
    """Times every mode against its baseline; returns the table rows."""
    rows = []
    built = {}
    global mode_allowed
    mode_allowed = {}
    for mode in MODES:
        if ONLY and not re.search(ONLY, mode.label):
            continue
        path = os.path.join(DATA if mode.program == "TIDYNAME" else bin_dir, mode.program)
        if mode.program not in built:
            built[mode.program] = usage_shows(path)
        if not built[mode.program]:
            rows.append((mode.label, None, "", "", "", "", "not built"))
            print("%-58s not built" % mode.label, flush=True)
            continue
        program = Command([path] + mode.args, log_name(mode),
                          before=fresh_copy if mode.in_place else None,
                          after=(lambda m=mode: remove(m.outputs)) if mode.outputs else None,
                          out="/dev/null" if mode.quiet else None)
        earlier = previous_command(mode, built)
        write_side_files(mode.side)
        refs = baseline_commands(bin_dir)
        cat = refs["cat"]
        patch = None
        if mode.target[0] == "patch":
            patch = patch_baseline(bin_dir, program, mode)
            measure([cat, patch, program] + earlier)
            ratio = paired_ratio(program, cat)
        elif mode.baseline == "cat":
            measure([cat, program] + earlier)
            ratio = paired_ratio(program, cat)
        elif mode.baseline == "manycat":
            measure([cat, refs["manycat"], program])
            ratio = paired_ratio(program, refs["manycat"])
        elif mode.baseline == "copy":
            measure([cat, refs["copy"], refs["durable"], program] + earlier)
            ratio = paired_ratio(program, refs["copy"])
            durable_ratio = paired_ratio(program, refs["durable"])
        elif mode.baseline == "durable":
            measure([cat, refs["durable"], program])
            ratio = paired_ratio(program, refs["durable"])
        else:  # "csv": reading the database twice plus reading the CSV once
            measure([cat, refs["csvcat"], program] + earlier)
            ratio = paired_ratio(program, [2 * c + v for c, v in
                                           zip(cat.times, refs["csvcat"].times)])
        write_side_files(usual_side_files(mode))
        cat_ratio = paired_ratio(program, cat)
        bound = (data_bytes + mode.bytes_per_game * GAMES + FIXED_ALLOWANCE +
                 THREADS * PER_THREAD_ALLOWANCE) / MIB
        if mode.fixed_mib:
            bound = mode.fixed_mib + mode.per_name * names_in_log(program) / MIB
        if mode.target[0] == "patch":
            practice = practice_medians.get(PRACTICE_OF.get(mode.label))
            allowed = practice + patch.median() if practice else None
            target = ("<= practice %.3f s + patch %.3f s = %.3f s (%s headers)" % (
                practice, patch.median(), allowed, patch.headers)) if practice else "-"
            mode_allowed[mode.label] = allowed
        elif mode.target[0] == "ratio":
            target = "<= %.1f x %s" % (mode.target[1], mode.baseline)
            if len(mode.target) > 2:
                target += ", < %.3f s" % mode.target[2]
        else:
            target = ">= %s games/s" % fmt_rate(mode.target[1])
        practice_medians[mode.label] = program.median()
        verdict = judge(mode, program, ratio, bound)
        ratio_text = "%.2f x %s" % (ratio, mode.baseline)
        if mode.baseline == "copy":
            ratio_text += " (%.2f x durable copy)" % durable_ratio
        versus = versus_previous(program, earlier)
        rows.append((mode.label, program, ratio_text,
                     "%.2f" % cat_ratio, target, "%.0f" % bound, verdict, versus))
        print("%-58s %7.3f s  %5.2f x %-6s %7.1f MiB  %s%s" % (
            mode.label, program.median(), ratio, mode.baseline, program.peak_mib(), verdict,
            "  (%s)" % versus if versus else ""), flush=True)
    remove(["WORK.CBF", "WORK.CBI"])
    return rows


mode_allowed = {}


def previous_command(mode, built):
    """The earlier binary of the mode's program as a Command run in the same
    rounds (none without BENCH_PREVIOUS or when it has no such program)."""
    if not PREVIOUS:
        return []
    if mode.program == "TIDYNAME":
        folder = os.path.join(DATA, "previous")
        os.makedirs(folder, exist_ok=True)
        shutil.copy2(os.path.join(PREVIOUS, "TIDYNAME"), folder)
        shutil.copy2(os.path.join(DATA, "tidyname.ini"), folder)
        path = os.path.join(folder, "TIDYNAME")
    else:
        path = os.path.join(PREVIOUS, mode.program)
    key = "previous " + mode.program
    if key not in built:
        built[key] = usage_shows(path)
    if not built[key]:
        return []
    return [Command([path] + mode.args, log_name(mode) + "_previous",
                    before=fresh_copy if mode.in_place else None,
                    after=(lambda m=mode: remove(m.outputs)) if mode.outputs else None,
                    out="/dev/null" if mode.quiet else None)]


def versus_previous(program, earlier):
    """The median paired ratio new / earlier, with its verdict, as table text."""
    if not earlier:
        return "new" if PREVIOUS else ""
    ratio = paired_ratio(program, earlier[0])
    return "%.2f x earlier (%.3f s), %s" % (ratio, earlier[0].median(),
                                             "met" if ratio <= PREVIOUS_TARGET else "MISSED")


def names_in_log(command):
    """The distinct names a run of ALIASES read, from its log."""
    import re
    with open(command.log + ".err", "rb") as f:
        found = re.search(rb"\n(\d+) distinct names read", f.read())
    return int(found.group(1)) if found else 0


def alias_quality(bin_dir):
    """ALIASES's list on MANY against MANY.TRUTH: a paragraph for the results."""
    from alias_quality import quality
    subprocess.run([os.path.join(bin_dir, "ALIASES"), "MANY"], cwd=DATA, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    precision, recall = quality(os.path.join(DATA, "MANY.TRUTH"), os.path.join(DATA, "NAMESUB.NEW"))
    remove(["ALIASES.TXT", "NAMESUB.NEW"])
    verdict = "met" if precision >= 0.95 and recall >= 0.8 else "MISSED"
    print("ALIASES list against MANY.TRUTH: precision %.4f, recall %.4f  %s" % (
        precision, recall, verdict), flush=True)
    return ("\n## ALIASES's list against the truth\n\nOn MANY (`makesample %s`), by games: "
            "precision %.4f (of the games whose name the list changes, the share changed into a "
            "spelling of the same player; target at least 0.95), recall %.4f (of the games under "
            "a spelling other than their player's most used one, the share changed into a "
            "spelling of that player; target at least 0.8): %s.\n" % (
                " ".join(MANY_ARGS), precision, recall, verdict))


def patch_baseline(bin_dir, program, mode):
    """Runs the in-place mode once on a fresh copy, lists the game headers it
    changed, and returns the command that writes those headers back in place
    and syncs them, on a fresh copy each time."""
    fresh_copy()
    run_once(program.argv, program.log + "_listing", program.out)
    if program.after:
        program.after()
    tool = os.path.join(bin_dir, "patchbaseline")
    listing = os.path.join(DATA, "logs", log_name(mode) + ".headers")
    line = subprocess.run([tool, "-list", "BENCH", "WORK", listing], cwd=DATA, check=True,
                          stdout=subprocess.PIPE, text=True).stdout.split()
    command = Command([tool, "WORK", listing], log_name(mode) + "_patch", before=fresh_copy)
    command.headers = fmt_rate(int(line[0]))
    return command


def log_name(mode):
    return mode.label.split(" (")[0].replace(" ", "_").replace("/", "_")


def run_huge(bin_dir, medians):
    """Every mode that leaves the database alone, on the huge database;
    returns the table."""
    copies = make_huge()
    games = copies * GAMES
    allowed = 30.0 * copies / 28
    table = ("| program and mode | sample s | huge s | huge / sample | target | peak MiB | "
             "verdict |\n|---|---:|---:|---:|---|---:|---|\n")
    cat = Command(["cat", "HUGE.CBF", "HUGE.CBI"], "huge_cat", out="/dev/null")
    measure([cat], runs=HUGE_RUNS)
    table += "| cat of both files | - | %.3f | - | - | %.1f | - |\n" % (cat.median(),
                                                                       cat.peak_mib())
    for mode in MODES:
        # The cut index is made from the sample's alone; the database of many
        # names has no huge copy.
        if mode.in_place or mode.label not in medians or "CUT" in mode.args or \
                "MANY" in mode.args:
            continue
        path = os.path.join(DATA if mode.program == "TIDYNAME" else bin_dir, mode.program)
        args = ["HUGE" if a == "BENCH" else a for a in mode.args]
        program = Command([path] + args, "huge_" + log_name(mode),
                          after=(lambda m=mode: remove(m.outputs)) if mode.outputs else None,
                          out="/dev/null" if mode.quiet else None)
        write_side_files(mode.side)
        measure([program], runs=HUGE_RUNS)
        write_side_files(usual_side_files(mode))
        ratio = program.median() / medians[mode.label]
        failed = any(s != 0 for s in program.statuses)
        verdict = "FAILED" if failed else ("met" if ratio <= allowed else "MISSED (time)")
        table += "| %s | %.3f | %.3f | %.1f | <= %.1f | %.1f | %s |\n" % (
            mode.label, medians[mode.label], program.median(), ratio, allowed,
            program.peak_mib(), verdict)
        print("%-58s %8.3f s  %5.1f x sample  %8.1f MiB  %s" % (
            mode.label, program.median(), ratio, program.peak_mib(), verdict), flush=True)
    intro = ("\n## Near the format's cap\n\nThe same modes on %d copies of the sample, one "
             "after the other (%s games, %.2f GiB; the index entries wrap past 2^32), "
             "median of %d runs after a warm-up. The target is 30 x the time on the sample "
             "for 28 copies, so %.1f x for %d copies.\n\n"
             % (copies, fmt_rate(games), os.path.getsize(os.path.join(DATA, "HUGE.CBF")) /
                1024 ** 3, HUGE_RUNS, allowed, copies))
    return intro + table


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: bench.py BUILD")
    bin_dir = os.path.join(os.path.join(REPO, sys.argv[1]), "bin")
    for tool in ("makesample", "readbaseline", "patchbaseline", "benchrun"):
        if not os.access(os.path.join(bin_dir, tool), os.X_OK):
            sys.exit("%s is not built in %s" % (tool, bin_dir))
    global BENCHRUN
    BENCHRUN = os.path.join(bin_dir, "benchrun")
    prepare(bin_dir)
    data_bytes = sum(os.path.getsize(os.path.join(DATA, "BENCH" + e)) for e in (".CBF", ".CBI"))

    load_before = os.getloadavg()[0]
    print("Baselines, %d runs each after a warm-up ..." % RUNS, flush=True)
    baselines = baseline_commands(bin_dir)
    measure(list(baselines.values()))
    rows = []
    for name, command in baselines.items():
        rows.append((BASELINE_LABELS[name], command, "",
                     "%.2f" % (command.median() / baselines["cat"].median()), "", "", ""))
        print("%-58s %7.3f s  %7.1f MiB" % (name, command.median(), command.peak_mib()), flush=True)

    medians = {}
    rows += run_modes(bin_dir, data_bytes, medians)

    table = ("| program and mode | median s | games/s | peak MiB | ratio | x cat | target | "
             "memory bound MiB | verdict | user s | sys s |%s\n"
             "|---|---:|---:|---:|---:|---:|---|---:|---|---:|---:|%s\n"
             % (" new / earlier (target <= %.2f) |" % PREVIOUS_TARGET if PREVIOUS else "",
                "---|" if PREVIOUS else ""))
    for label, command, ratio, cat_ratio, target, bound, verdict, *versus in rows:
        extra = " %s |" % (versus[0] if versus and versus[0] else "-") if PREVIOUS else ""
        if command is None:
            table += "| %s | - | - | - | - | - | - | - | %s | - | - |%s\n" % (label, verdict, extra)
        else:
            user, system = command.cpu()
            table += "| %s | %.3f | %s | %.1f | %s | %s | %s | %s | %s | %.3f | %.3f |%s\n" % (
                label, command.median(), fmt_rate(GAMES / command.median()), command.peak_mib(),
                ratio, cat_ratio, target, bound, verdict, user, system, extra)
    print()
    print(table)
    quality_text = alias_quality(bin_dir) if os.access(os.path.join(bin_dir, "ALIASES"), os.X_OK) else ""
    huge = run_huge(bin_dir, medians) if HUGE else ""
    if huge:
        print(huge)

    load_after = os.getloadavg()[0]
    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    text = ("# Benchmark results\n\n"
            "A run of `make bench` on %s, on %s, the programs using %d threads; the load "
            "average (1 min) was %.1f at the start and %.1f at the end.\n\n"
            "The database: %s games written by `makesample BENCH %d %s` and copied afresh "
            "with cp at the start of the run, "
            "%.1f MiB of games file and index, held in the page cache (every run is warm). "
            "Each figure is the median wall time of %d runs after a warm-up run. Every "
            "program takes turns with its baseline, run for run, and its ratio is the median "
            "of its time over the baseline's time in the same round, so that load from other "
            "users of the machine falls on both alike; the baseline rows on top are a "
            "separate measurement. The baselines: `cat` of both files to /dev/null, the cost "
            "of reading the data once, for programs that read or patch a database; `cp` of "
            "both files, for programs that write a new one, and beside it, for information, "
            "the same copy made durable (`cp`, then fdatasync of both copies), since those "
            "programs sync what they write and `cp` does not; for HEADCSV, two `cat`s of the "
            "database plus one of the CSV it writes. The column x cat gives every row "
            "against `cat`. Programs that change a database in place run on a fresh copy "
            "each time and are judged against their practice run plus the patch baseline: "
            "`patchbaseline` writing the very headers the run changes back into a fresh copy, "
            "one positioned write of 14 bytes each, and syncing them. Peak memory is the largest "
            "resident set of the runs (getrusage of the child); the memory bound is the "
            "files, plus the per-game structures the program is meant to keep, plus %d MiB "
            "for the program image, the C library and fixed buffers, plus %d MiB per thread. "
            "The columns user s and sys s are the median user and system CPU seconds of the "
            "runs.%s\n\n"
            % (now, machine_line(), THREADS, load_before, load_after, fmt_rate(GAMES), GAMES,
               SEED, data_bytes / MIB, RUNS, FIXED_ALLOWANCE // MIB,
               PER_THREAD_ALLOWANCE // MIB,
               (" The last column compares each program with an earlier build of it, run for "
                "run in the same rounds: the median of the ratios new / earlier.")
               if PREVIOUS else ""))
    text += table + quality_text + huge
    if os.path.exists(NOTES):
        with open(NOTES) as f:
            text += "\n" + f.read()
    with open(RESULTS, "w") as f:
        f.write(text)
    print("Written to %s" % os.path.relpath(RESULTS, REPO))


if __name__ == "__main__":
    main()
