#!/usr/bin/env python3
"""The benchmark behind `make bench`: bench.py BUILD

Makes a sample database of BENCH_GAMES games (default 1,000,000) with the
project's generator, and the side files the programs read, in a scratch
folder (BENCH_DATA, default bench/data) once, and reuses it while the
generator and the game count stay the same. Then it times two baselines,
reading both files once from the page cache and copying them with cp, and
every program mode that matters, each BENCH_RUNS times (default 7) after one
warm-up run, and prints one table, which also goes to bench/results.md.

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
            "GRADER", "TALLIER", "OPENSUM", "MENDER", "ODDSGAP"]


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


# Per-game structures: TWINHUNT keeps a 16-byte signature and a 4-byte delete
# slot per game; LINEUP 4 bytes of order and 8 of location plus its key
# columns (Year 2, Source 26, White 16, Black 16, Result 1, ECO 7, Length 1).
MODES = [
    Mode("VERISEAL -practice", "VERISEAL", ["-practice", "BENCH"], "read", ("ratio", 1.5)),
    Mode("VERISEAL repair (fresh copy)", "VERISEAL", ["WORK"], "read", ("ratio", 1.5),
         in_place=True),
    Mode("TIDYNAME all switches", "TIDYNAME", ["BENCH"], "copy", ("rate", 500000),
         outputs=["TIDYNAME.CBF", "TIDYNAME.CBI"]),
    Mode("TWINHUNT conservative -p", "TWINHUNT", ["conservative", "BENCH", "-p"], "read",
         ("ratio", 4.0), bytes_per_game=20, outputs=["TWINHUNT.OUT"]),
    Mode("TWINHUNT liberal -p", "TWINHUNT", ["liberal", "BENCH", "-p"], "read",
         ("ratio", 4.0), bytes_per_game=20, outputs=["TWINHUNT.OUT"]),
    Mode("TWINHUNT radical -p", "TWINHUNT", ["radical", "BENCH", "-p"], "read",
         ("ratio", 4.0), bytes_per_game=20, outputs=["TWINHUNT.OUT"]),
    Mode("LINEUP default keys (YSWBR)", "LINEUP", ["BENCH"], "copy", ("ratio", 2.0),
         bytes_per_game=12 + 2 + 26 + 16 + 16 + 1, outputs=["LINEUP.CBF", "LINEUP.CBI"]),
    Mode("LINEUP wbSEL", "LINEUP", ["BENCH", "wbSEL"], "copy", ("ratio", 2.0),
         bytes_per_game=12 + 16 + 16 + 26 + 7 + 1, outputs=["LINEUP.CBF", "LINEUP.CBI"]),
    Mode("PICKGAME selective (-name=Kasparov -year=1980-1995)", "PICKGAME",
         ["-name=Kasparov", "-year=1980-1995", "BENCH"], "copy", ("ratio", 2.0),
         outputs=["PICKGAME.CBF", "PICKGAME.CBI"]),
    Mode("PICKGAME broad (-result=WDB)", "PICKGAME", ["-result=WDB", "BENCH"], "copy",
         ("ratio", 2.0), outputs=["PICKGAME.CBF", "PICKGAME.CBI"]),
    Mode("SHEARER default", "SHEARER", ["BENCH"], "copy", ("ratio", 2.0),
         outputs=["SHEARER.CBF", "SHEARER.CBI"]),
    Mode("GRADER -practice", "GRADER", ["-practice", "BENCH"], "read", ("ratio", 1.5)),
    Mode("GRADER (fresh copy)", "GRADER", ["WORK"], "read", ("ratio", 1.5), in_place=True),
    Mode("MENDER -practice", "MENDER", ["-practice", "BENCH"], "read", ("ratio", 1.5)),
    Mode("MENDER (fresh copy)", "MENDER", ["WORK"], "read", ("ratio", 1.5), in_place=True),
    Mode("TALLIER", "TALLIER", ["BENCH", "-limit=100"], "read", ("ratio", 3.0)),
    Mode("OPENSUM", "OPENSUM", ["BENCH"], "read", ("ratio", 1.5)),
    Mode("OPENSUM -player=Kasparov", "OPENSUM", ["-player=Kasparov", "BENCH"], "read",
         ("ratio", 3.0)),
    Mode("ODDSGAP", "ODDSGAP", ["BENCH"], "read", ("ratio", 1.5)),
]


# ---------------------------------------------------------------- side files

SURNAMES = [
    "Kasparov", "Karpov", "Anand", "Kramnik", "Ivanchuk", "Shirov", "Topalov", "Gelfand",
    "Short", "Timman", "Korchnoi", "Spassky", "Fischer", "Tal", "Petrosian", "Smyslov",
    "Botvinnik", "Larsen", "Portisch", "Ljubojevic", "Seirawan", "Nunn", "Adams", "Polgar",
    "Salov", "Beliavsky", "Yusupov", "Sokolov", "Huebner", "Andersson", "Ehlvest", "Bareev",
    "Dreev", "Kamsky", "Lautier", "Piket", "van der Wiel", "de Firmian", "Christiansen",
    "Benjamin", "Gulko", "Dzindzichashvili", "Hort", "Uhlmann", "Ribli", "Sax", "Chandler",
    "Speelman", "Miles", "Hodgson", "Kortchnoi", "Tseshkovsky", "Vaganian", "Romanishin",
    "Psakhis", "Azmaiparashvili", "Lputian", "Akopian", "Kir Georgiev", "Topalov"]
INITIALS = "ABCDEFGHIJKLMNOPRSTVWY"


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
    files["mender.dat"] = "2740\n; ratings above the limit that are genuine\n" + "".join(
        name + "\n" for name in ["Kasparov", "Karpov", "Anand", "Kramnik", "Ivanchuk",
                                 "Topalov", "Shirov", "Gelfand"])
    return files


# ---------------------------------------------------------------- running

def run_once(argv, log_base):
    """Runs argv in DATA through benchrun, with its output in log files;
    returns (seconds, peak resident KiB, exit status, user seconds, system
    seconds)."""
    line = subprocess.run([BENCHRUN, log_base + ".out", log_base + ".err"] + argv,
                          check=True, stdout=subprocess.PIPE, text=True).stdout.split()
    return float(line[0]), int(line[1]), int(line[2]), float(line[3]), float(line[4])


def remove(names):
    for name in names:
        try:
            os.remove(os.path.join(DATA, name))
        except FileNotFoundError:
            pass


def fresh_copy():
    for ext in (".CBF", ".CBI"):
        shutil.copyfile(os.path.join(DATA, "BENCH" + ext), os.path.join(DATA, "WORK" + ext))


class Command:
    """One command the benchmark times, with what has to happen before and
    after each run of it (outside the timed region)."""

    def __init__(self, argv, log, before=None, after=None):
        self.argv, self.before, self.after = argv, before, after
        self.log = os.path.join(DATA, "logs", log)
        self.times, self.peaks, self.statuses, self.user, self.system = [], [], [], [], []

    def median(self):
        return statistics.median(self.times)

    def cpu(self):
        """Median user and system seconds."""
        return statistics.median(self.user), statistics.median(self.system)

    def peak_mib(self):
        return max(self.peaks) / 1024.0


def measure(commands):
    """Runs the commands in turn, RUNS + 1 rounds, and keeps the figures of
    every round but the first (the warm-up). Taking turns with its baseline
    lets a program's ratio ride out the load that others put on a shared
    machine."""
    for round_number in range(RUNS + 1):
        for command in commands:
            if command.before:
                command.before()
            os.sync()  # no write-back of earlier runs going on while this one is timed
            seconds, peak_kib, status, user, system = run_once(command.argv, command.log)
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
    other users of the machine mostly falls on both."""
    return statistics.median(p / b for p, b in zip(program.times, baseline.times))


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
                     ["makesample", "BENCH", str(GAMES), SEED]) != 0:
            sys.exit("makesample failed")
        print("... done in %.1f s" % (time.perf_counter() - start), flush=True)
        with open(stamp_path, "w") as f:
            f.write(stamp)
    for name, text in side_files().items():
        with open(os.path.join(DATA, name), "w", newline="\n") as f:
            f.write(text)
    # TIDYNAME reads tidyname.ini from the folder that holds its executable.
    tidyname = os.path.join(bin_dir, "TIDYNAME")
    remove(["TIDYNAME"])
    if os.path.exists(tidyname):
        shutil.copy2(tidyname, os.path.join(DATA, "TIDYNAME"))
    remove(["WORK.CBF", "WORK.CBI"])
    shutil.rmtree(os.path.join(DATA, "copy"), ignore_errors=True)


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


def baseline_commands(bin_dir):
    """The three references, by name: reading both files once through a
    mapping; copying them with cp as it copies through user space; and cp as
    it copies by default, handing the copy to the kernel
    (copy_file_range), shown for information."""
    copy_dir = os.path.join(DATA, "copy")
    os.makedirs(copy_dir, exist_ok=True)
    drop_copy = lambda: remove(["copy/BENCH.CBF", "copy/BENCH.CBI"])
    return {
        "read": Command([os.path.join(bin_dir, "readbaseline"), "BENCH"], "readbaseline"),
        "copy": Command(["cp", "--reflink=never", "BENCH.CBF", "BENCH.CBI", copy_dir + "/"],
                        "cp", after=drop_copy),
        "offload": Command(["cp", "BENCH.CBF", "BENCH.CBI", copy_dir + "/"], "cp_offload",
                           after=drop_copy),
    }


BASELINE_LABELS = {
    "read": "read baseline (map both files, touch every byte)",
    "copy": "copy baseline (cp --reflink=never: read and write through user space)",
    "offload": "cp with its default copy offload (copy_file_range), for information",
}


def judge(mode, command, ratio, bound_mib):
    if any(s != 0 for s in command.statuses):
        return "FAILED (exit status %s)" % ",".join(str(s) for s in sorted(set(command.statuses)))
    if mode.target[0] == "ratio":
        time_ok = ratio <= mode.target[1]
    else:
        time_ok = GAMES / command.median() >= mode.target[1]
    if not time_ok:
        return "MISSED (time)"
    if command.peak_mib() > bound_mib:
        return "MISSED (memory)"
    return "met"


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: bench.py BUILD")
    bin_dir = os.path.join(os.path.join(REPO, sys.argv[1]), "bin")
    for tool in ("makesample", "readbaseline", "benchrun"):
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
                     "%.2f" % (command.median() / baselines["read"].median()), "", "", ""))
        print("%-58s %7.3f s  %7.1f MiB" % (name, command.median(), command.peak_mib()), flush=True)

    built = {}
    for mode in MODES:
        path = os.path.join(DATA if mode.program == "TIDYNAME" else bin_dir, mode.program)
        if mode.program not in built:
            built[mode.program] = usage_shows(path)
        if not built[mode.program]:
            rows.append((mode.label, None, "", "", "", "", "not built"))
            print("%-58s not built" % mode.label, flush=True)
            continue
        log = mode.label.split(" (")[0].replace(" ", "_").replace("/", "_")
        program = Command([path] + mode.args, log,
                          before=fresh_copy if mode.in_place else None,
                          after=(lambda m=mode: remove(m.outputs)) if mode.outputs else None)
        references = baseline_commands(bin_dir)
        reference, read = references[mode.baseline], references["read"]
        measure([read, program] if mode.baseline == "read" else [read, reference, program])
        ratio = paired_ratio(program, reference)
        read_ratio = paired_ratio(program, read)
        bound = (data_bytes + mode.bytes_per_game * GAMES + FIXED_ALLOWANCE) / MIB
        if mode.target[0] == "ratio":
            target = "<= %.1f x %s" % (mode.target[1], mode.baseline)
        else:
            target = ">= %s games/s" % fmt_rate(mode.target[1])
        verdict = judge(mode, program, ratio, bound)
        rows.append((mode.label, program, "%.2f x %s" % (ratio, mode.baseline),
                     "%.2f" % read_ratio, target,
                     "%.0f" % bound, verdict))
        print("%-58s %7.3f s  %5.2f x %-4s  %7.1f MiB  %s" % (
            mode.label, program.median(), ratio, mode.baseline, program.peak_mib(), verdict),
            flush=True)
    remove(["WORK.CBF", "WORK.CBI"])

    table = ("| program and mode | median s | games/s | peak MiB | ratio | x read | target | "
             "memory bound MiB | verdict | user s | sys s |\n"
             "|---|---:|---:|---:|---:|---:|---|---:|---|---:|---:|\n")
    for label, command, ratio, read_ratio, target, bound, verdict in rows:
        if command is None:
            table += "| %s | - | - | - | - | - | - | - | %s | - | - |\n" % (label, verdict)
        else:
            user, system = command.cpu()
            table += "| %s | %.3f | %s | %.1f | %s | %s | %s | %s | %s | %.3f | %.3f |\n" % (
                label, command.median(), fmt_rate(GAMES / command.median()), command.peak_mib(),
                ratio, read_ratio, target, bound, verdict, user, system)
    print()
    print(table)

    load_after = os.getloadavg()[0]
    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    text = ("# Benchmark results\n\n"
            "A run of `make bench` on %s, on %s; the load average (1 min) was %.1f at the "
            "start and %.1f at the end.\n\n"
            "The database: %s games written by `makesample BENCH %d %s`, %.1f MiB of games "
            "file and index, held in the page cache (every run is warm). Each figure is the "
            "median wall time of %d runs after a warm-up run. Every program takes turns with "
            "its baseline, run for run, and its ratio is the median of its time over the "
            "baseline's time in the same round, so that load from other users of the "
            "machine falls on both alike; the baseline rows on top are a separate "
            "measurement. The "
            "ratio is taken against the read baseline for programs that read or patch a "
            "database and against the copy baseline for programs that write a new one; the "
            "column x read gives every row against the read baseline as well. Peak "
            "memory is the largest resident set of the runs (getrusage of the child), which "
            "counts the pages of the mapped files a program touched; the memory bound is the "
            "mapped files, plus the per-game structures the program is meant to keep, plus "
            "%d MiB for the program image, the C library and fixed buffers. The last two "
            "columns are the median user and system CPU seconds of the runs.\n\n"
            % (now, machine_line(), load_before, load_after, fmt_rate(GAMES), GAMES, SEED,
               data_bytes / MIB, RUNS,
               FIXED_ALLOWANCE // MIB))
    text += table
    if os.path.exists(NOTES):
        with open(NOTES) as f:
            text += "\n" + f.read()
    with open(RESULTS, "w") as f:
        f.write(text)
    print("Written to %s" % os.path.relpath(RESULTS, REPO))


if __name__ == "__main__":
    main()
