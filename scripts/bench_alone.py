#!/usr/bin/env python3
"""Runs every benchmark alone (one process each), then the whole benchmark binary twice in a row,
and compares each benchmark's median in the whole runs with its median alone.

Within noise means: the ratio whole / alone of the medians lies inside a band that is at least
0.77x..1.3x (--low, --high) and widens with the two figures' own spread (--sigmas times the spread of
the ratio, from each side's stddev / median over its repetitions). A shared, loaded machine moves a
figure now and then; what an earlier benchmark leaves behind (units, maps, caches, a grown heap, the
random table's position) moves it in every whole run. So a benchmark is only a suspect when it lies
outside the band in every whole run; each suspect is then run alone again (--recheck times) and is
flagged only if its whole-run figures lie outside the band of every one of its figures alone. A
median outside the band whose fastest repetition lies inside it counts as within noise: a core of
this shared machine runs now and then at about half its speed for seconds to minutes at a time
(throughput-bound code halves, a chain of dependent steps hardly slows, as when the host keeps the
core's other hardware thread busy), whatever process or memory is on it, and state left behind
moves the fastest repetition as well.

So that one core's slow stretch cannot move a benchmark's every figure, each process the script
starts is pinned (taskset) to one core of the script's own affinity set, printed beside its figure
("@6"): processes alone side by side (--jobs, at most one per core) take different cores, whole run
1 runs on the set's first core and run 2 on the next, and the rechecks run after the whole runs,
every suspect's first before any second, each on a core other than the suspect's first run alone's
(turn about among the others; the same core only when the set has one). A benchmark with threads of
its own (threads:N, or a wall-clock figure whose last argument, its thread count, is above one or
that has no argument: a round trip to a thread of its own) takes the whole set and runs beside
nothing. A whole run that holds one still runs every benchmark in one process in the binary's
order, each on the cores it had alone: the process starts on the whole set with a plan in
KORVELA_BENCH_CORES (every benchmark's name and cores, in that order), and the benchmark program
moves all its threads to the run's own core before each single-threaded benchmark and to the whole
set before each one with threads; each whole-run figure shows its benchmark's cores. Right after
each run a tiny benchmark (--probe, BM_TextLine100, about twice as long on a slow core as on one at
full speed) is timed on the run's cores (a whole run's own core) and shown beside the figure; it
only shows the core's speed and never keeps or drops a figure.

Every process runs in a scratch folder of its own; whatever it writes to the error log
(ReportError.log) or to standard error, a benchmark that reports an error, a process that fails and a
temporary folder left behind are errors of the run. The entries the game's rules write in play
(PLAY_LOG: a war's group forming logs one for every vehicle it meets) are counted, not errors.

Exit status: 0 clean, 1 errors (log noise, failed benchmarks or processes, folders left behind),
2 no errors but figures outside noise.

    scripts/bench_alone.py --bench build/release/bench/korvela_bench --repetitions 5
"""
import argparse
import concurrent.futures
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from collections import Counter

# Lines Google Benchmark itself writes about the run and the machine, not about a benchmark.
BANNER = re.compile(r"^(\d{4}-\d\d-\d\dT[\d:+-]+$|Running |Run on \(|CPU Caches:|  L\d (Data|Instruction|Unified) |"
                    r"Load Average: |\*\*\*WARNING\*\*\* (CPU scaling is enabled|Library was built as DEBUG))")
# Entries the game's rules write to the error log in the middle of play, as the game always wrote
# them: a computer player's group meeting a vehicle or a unit kept out of groups, an aircraft told
# to turn, a building with nowhere to push the units under it. A war (BM_War*) writes hundreds;
# they are counted and shown, never errors. Any other entry is.
PLAY_LOG = frozenset(("u->Basic->ClosePath in FormGroup", "!u->Basic->CanBeInGroup() in FormGroup", "Air in rotate",
                      "ClearUnitsUnderHouse - no free point near"))
# An error log entry opens with its date line: "dd:mm:yyyy  hh:mm:ss<TAB>".
LOG_DATE = re.compile(r"^\d\d:\d\d:\d{4}  \d\d:\d\d:\d\d\t$")


def regex_escape(name):
    # Google Benchmark's filter is an extended regular expression (not Python's re.escape dialect).
    return "".join("\\" + c if c in ".^$*+?()[]{}|\\" else c for c in name)


def list_benchmarks(bench, filt):
    out = subprocess.run([bench, "--benchmark_list_tests", "--benchmark_filter=" + filt], capture_output=True,
                         text=True, env=run_env(), check=True)
    return [line.strip() for line in out.stdout.splitlines() if line.strip()]


def folder_name(name):
    """A benchmark's own folder name: its name, so that --reuse finds it whichever filter listed it."""
    return re.sub(r"[^A-Za-z0-9_.-]", "_", name)


# The benchmark program's plan of cores (bench/bench_cores.h): NAME@CORES entries split by ';',
# in the order it runs them; it moves to each benchmark's cores before that benchmark starts.
PLAN_VARIABLE = "KORVELA_BENCH_CORES"


def run_env(plan=None):
    env = dict(os.environ)
    env.update(SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", KORVELA_HEADLESS="1")
    # A plan left in the caller's environment would pin the runs that have none.
    env.pop(PLAN_VARIABLE, None)
    if plan:
        env[PLAN_VARIABLE] = plan_text(plan)
    return env


def plan_text(plan, sep=";"):
    return sep.join("%s@%s" % (name, core_text(cores)) for name, cores in plan)


def log_entries(path):
    """The error log's messages (one per entry, its lines joined)."""
    if not os.path.exists(path):
        return []
    entries, current = [], None
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if LOG_DATE.match(line):
                if current is not None:
                    entries.append(" / ".join(current))
                current = []
            elif current is not None:
                current.append(line)
            elif line:
                entries.append(line)
    if current is not None:
        entries.append(" / ".join(current))
    return entries


def temp_leftovers(pid):
    """Temporary files and folders a benchmark process named after its id and left behind."""
    tmp = tempfile.gettempdir()
    suffix = "-" + str(pid)
    try:
        return sorted(n for n in os.listdir(tmp) if n.endswith(suffix) and n.startswith("korvela"))
    except OSError:
        return []


def wide(name):
    """Whether a benchmark runs threads of its own and gets every core of the set, alone in it.

    Its name says so: Google Benchmark's threads:N, or a figure on the wall clock (/real_time,
    /manual_time) whose last argument is its thread count (BM_RenderFrame/0/4/real_time,
    BM_RasterLandscapeFilterPass/8/real_time) above one, or that has no argument at all (a round
    trip to a thread of its own: BM_LoaderBurstRoundTrip/real_time, BM_SessionRoundTrip/real_time)."""
    parts = name.split("/")
    for part in parts[1:]:
        if part.startswith("threads:"):
            return int(part[len("threads:"):] or "1") > 1
    if parts[-1] not in ("real_time", "manual_time"):
        return False
    args = [p for p in parts[1:-1] if p.isdigit()]
    return not args or int(args[-1]) > 1


def core_text(cores):
    return ",".join(str(c) for c in sorted(cores))


class Cores:
    """The script's own cores (its affinity at start), handed to the processes it starts.

    A core of a shared virtual machine runs now and then at about half its speed for seconds to
    minutes, whatever process is on it; a process that stays on one core has one core's speed, and
    the core printed beside its figure shows which. Processes side by side (--jobs) take different
    cores; a benchmark with threads of its own takes the whole set and runs beside nothing."""

    def __init__(self, cores):
        self.all = sorted(cores)
        self.free = list(self.all)
        self.cond = threading.Condition()
        # Takers of the whole set waiting: a single core is not handed out meanwhile, or they
        # could wait behind one single-core run after another.
        self.waiting_wide = 0

    def take(self, whole_set, prefer=None):
        with self.cond:
            if whole_set:
                self.waiting_wide += 1
            while True:
                if whole_set and len(self.free) == len(self.all):
                    self.waiting_wide -= 1
                    self.free = []
                    return list(self.all)
                if not whole_set and self.free and not self.waiting_wide:
                    core = prefer if prefer in self.free else self.free[0]
                    self.free.remove(core)
                    return [core]
                self.cond.wait()

    def give(self, cores):
        with self.cond:
            self.free = sorted(self.free + list(cores))
            self.cond.notify_all()


class Run:
    def __init__(self, label, folder):
        self.label = label
        self.folder = folder
        # The cores the process was pinned to ("?" for a run an earlier call left without them).
        self.cores = "?"
        # name -> the cores the process moved to for that benchmark (a whole run's plan); a
        # benchmark not in it ran on the process's cores.
        self.bench_cores = {}
        # The probe's figure on those cores right after the run (None: no probe).
        self.probe = None
        # name -> (median, unit, relative spread (stddev / median), the fastest repetition or None)
        self.medians = {}
        self.errors = []
        self.play_log = Counter()
        self.max_rss_kb = 0
        self.seconds = 0.0


def run_probe(bench, folder, args, cores):
    """The probe benchmark's CPU time on these cores (a short process of its own), or None.

    A core's slow stretch halves throughput-bound code for seconds to minutes: a tiny benchmark
    timed right after a run shows which speed the core had then (BM_TextLine100: 3.5 or 7 us).
    The figure is only shown, never used to keep or drop one."""
    if not args.probe:
        return None
    os.makedirs(folder, exist_ok=True)
    cmd = ["taskset", "-c", core_text(cores), bench, "--benchmark_filter=" + args.probe,
           "--benchmark_min_time=0.01", "--benchmark_format=json"]
    out = subprocess.run(cmd, cwd=folder, capture_output=True, text=True, env=run_env())
    try:
        found = [b for b in json.loads(out.stdout).get("benchmarks", []) if not b.get("error_occurred")]
        return (found[0]["cpu_time"], found[0].get("time_unit", "ns")) if found else None
    except (ValueError, KeyError, AttributeError):
        return None


def run_cores_text(run):
    """A whole run's cores: the process's, or, with a plan, those most of its benchmarks moved to
    and how many moved to which others ("6 (5 benchmarks @6,7)")."""
    moved = Counter(run.bench_cores.values()).most_common()
    if not moved:
        return run.cores
    return moved[0][0] + "".join(" (%d benchmark%s @%s)" % (n, "" if n == 1 else "s", c) for c, n in moved[1:])


def probe_text(run):
    if not run.probe:
        return ""
    value, unit = run.probe
    if unit == "ns" and value >= 1000:
        value, unit = value / 1000, "us"
    return "  probe %.3g %s" % (value, unit)


def run_bench(bench, label, folder, filt, args, cores, plan=None, probe_cores=None):
    """Runs the benchmarks filt names in one process pinned to cores (a list of core numbers).

    With a plan ([(name, cores)] of every benchmark filt names, in the binary's order) the process
    starts on cores and moves to each benchmark's own before it starts. The probe runs on
    probe_cores (default cores)."""
    os.makedirs(folder, exist_ok=True)
    run = Run(label, folder)
    json_path = os.path.join(folder, "result.json")
    cmd = [bench, "--benchmark_filter=" + filt, "--benchmark_repetitions=%d" % args.repetitions,
           "--benchmark_display_aggregates_only=true", "--benchmark_out=" + json_path,
           "--benchmark_out_format=json"]
    if args.min_time is not None:
        cmd.append("--benchmark_min_time=%g" % args.min_time)
    start = time.monotonic()
    status_path = os.path.join(folder, "status.txt")
    # A whole run's plan: the cores each benchmark moved to, one NAME@CORES a line.
    plan_path = os.path.join(folder, "cores.txt")
    if args.reuse and os.path.exists(status_path):
        # A run of an earlier call: its files are read again, nothing is run. Its cores are the
        # fourth field (absent in the files of a call that did not pin its processes).
        with open(status_path) as f:
            fields = f.read().split()
        returncode, run.max_rss_kb, pid = (int(v) for v in fields[:3])
        if len(fields) > 3:
            run.cores = fields[3]
        if len(fields) > 5:
            run.probe = (float(fields[4]), fields[5])
        if os.path.exists(plan_path):
            with open(plan_path) as f:
                for line in f:
                    name, _, moved = line.rstrip("\n").rpartition("@")
                    if name:
                        run.bench_cores[name] = moved
    else:
        run.cores = core_text(cores)
        if plan:
            run.bench_cores = {name: core_text(c) for name, c in plan}
            with open(plan_path, "w") as f:
                f.write(plan_text(plan, "\n") + "\n")
        elif os.path.exists(plan_path):
            os.remove(plan_path)
        # taskset pins the process from its first instruction (it sets the mask and execs the
        # binary, so the id and the peak memory stay the benchmark's own): a thread the binary
        # starts before a later pin would keep the whole set.
        with open(os.path.join(folder, "stdout.txt"), "w") as out, open(os.path.join(folder, "stderr.txt"), "w") as err:
            proc = subprocess.Popen(["taskset", "-c", run.cores] + cmd, cwd=folder, stdout=out, stderr=err,
                                    env=run_env(plan))
            # wait4 gives this process's own peak memory, not the largest of all children so far.
            _, status, usage = os.wait4(proc.pid, 0)
        returncode, run.max_rss_kb, pid = os.waitstatus_to_exitcode(status), usage.ru_maxrss, proc.pid
        run.probe = run_probe(bench, os.path.join(folder, "probe"), args, probe_cores or cores)
        with open(status_path, "w") as f:
            f.write("%d %d %d %s%s\n" % (returncode, run.max_rss_kb, pid, run.cores,
                                          " %r %s" % run.probe if run.probe else ""))
    run.seconds = time.monotonic() - start
    if returncode != 0:
        run.errors.append("the process ended with status %d" % returncode)
    with open(os.path.join(folder, "stderr.txt"), errors="replace") as err:
        for line in err:
            line = line.rstrip("\n")
            if line and not BANNER.match(line):
                run.errors.append("stderr: " + line)
    with open(os.path.join(folder, "stdout.txt"), errors="replace") as out:
        for line in out:
            if "ERROR OCCURRED" in line:
                run.errors.append("stdout: " + line.strip())
    counts = Counter(log_entries(os.path.join(folder, "ReportError.log")))
    for message, n in counts.most_common():
        if message in PLAY_LOG:
            run.play_log[message] += n
        else:
            run.errors.append("error log: %d x %s" % (n, message[:300]))
    for name in temp_leftovers(pid):
        run.errors.append("left behind: " + os.path.join(tempfile.gettempdir(), name))
    try:
        with open(json_path) as f:
            data = json.load(f)
    except (OSError, ValueError) as e:
        run.errors.append("no results: %s" % e)
        return run
    stats = {}
    repetitions = {}
    for b in data.get("benchmarks", []):
        name = b.get("run_name", b.get("name"))
        if b.get("error_occurred"):
            run.errors.append("%s: %s" % (name, b.get("error_message", "error")))
            continue
        if b.get("run_type") != "aggregate":
            repetitions.setdefault(name, []).append(b)
            continue
        stats.setdefault(name, {})[b.get("aggregate_name")] = b
    for name, reps in repetitions.items():
        if len(reps) == 1 and "median" not in stats.get(name, {}):
            # One repetition: its own figure is the median.
            stats.setdefault(name, {})["median"] = reps[0]
    for name, agg in stats.items():
        med = agg.get("median")
        if med is None:
            continue
        # Benchmarks timed on the wall clock (threads, waits) or by their own clock say so in their name.
        key = "real_time" if name.endswith(("/real_time", "/manual_time")) else "cpu_time"
        figure = med[key]
        spread = 0.0
        if "stddev" in agg and figure > 0:
            spread = agg["stddev"][key] / figure
        fastest = min(r[key] for r in repetitions[name]) if len(repetitions.get(name, [])) > 1 else None
        run.medians[name] = (figure, med.get("time_unit", "ns"), spread, fastest)
    return run


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bench", default=os.path.join(here, "..", "build", "release", "bench", "korvela_bench"),
                    help="the benchmark binary (default build/release/bench/korvela_bench)")
    ap.add_argument("--filter", default=".", help="which benchmarks (a Google Benchmark filter)")
    ap.add_argument("--alone-filter", default=None,
                    help="run alone and compare only these (a filter; default --filter): the whole runs still run "
                         "every benchmark --filter names, so what the others leave behind still shows")
    ap.add_argument("--repetitions", type=int, default=5,
                    help="repetitions of each benchmark (median taken; the table adds the spread, stddev / median)")
    ap.add_argument("--min-time", type=float, default=None, help="seconds each repetition runs at least")
    ap.add_argument("--high", type=float, default=1.3, help="the band's least upper end (whole / alone)")
    ap.add_argument("--low", type=float, default=0.77, help="the band's highest lower end (whole / alone)")
    ap.add_argument("--sigmas", type=float, default=3.0,
                    help="the band widens to this many times the ratio's spread (from both figures' stddev)")
    ap.add_argument("--recheck", type=int, default=2,
                    help="runs alone again of each benchmark outside the band in every whole run")
    ap.add_argument("--jobs", type=int, default=1,
                    help="benchmarks run alone side by side (each in its own process, on a core of its own: at most "
                         "as many as the script's cores)")
    ap.add_argument("--probe", default="^BM_TextLine100$",
                    help="a tiny benchmark timed on a run's cores right after it, shown beside its figure as the "
                         "core's speed then ('' for none)")
    ap.add_argument("--runs", type=int, default=2, help="whole runs in a row after the runs alone")
    ap.add_argument("--out", default=None, help="folder for the runs' files (default a new temporary one)")
    ap.add_argument("--keep", action="store_true", help="keep the runs' folder")
    ap.add_argument("--no-alone", action="store_true", help="only the whole runs (their figures stand without a ratio)")
    ap.add_argument("--reuse", action="store_true",
                    help="with --out: read the runs an earlier call left there instead of running them again")
    args = ap.parse_args()

    bench = os.path.abspath(args.bench)
    if not os.access(bench, os.X_OK):
        print("bench_alone: no benchmark binary at " + bench, file=sys.stderr)
        return 1
    out = os.path.abspath(args.out) if args.out else tempfile.mkdtemp(prefix="bench-alone-")
    os.makedirs(out, exist_ok=True)
    if not shutil.which("taskset"):
        print("bench_alone: no taskset (util-linux) to pin the processes to cores", file=sys.stderr)
        return 1
    names = list_benchmarks(bench, args.alone_filter if args.alone_filter else args.filter)
    cores = Cores(os.sched_getaffinity(0))
    jobs = max(1, min(args.jobs, len(cores.all)))
    print("bench_alone: %d benchmarks, %d repetitions each, cores %s, %d side by side; load: %s" % (
          len(names), args.repetitions, core_text(cores.all), jobs, os.getloadavg()), flush=True)

    alone = {}
    problems = []

    alone_cores = {}

    def one_alone(name, folder, prefer=None):
        # A benchmark with threads of its own takes the whole set; any other one core of it.
        pinned = cores.take(wide(name), prefer)
        try:
            return run_bench(bench, name, folder, "^" + regex_escape(name) + "$", args, pinned)
        finally:
            cores.give(pinned)

    def report_alone(name, run):
        figure = run.medians.get(name)
        alone[name] = (figure, run.max_rss_kb)
        alone_cores[name] = run.cores + probe_text(run).replace("  probe ", " probe ")
        if figure is None and not run.errors:
            run.errors.append("no figure")
        problems.extend("alone %s: %s" % (name, e) for e in run.errors)
        print("  alone %-70s %s @%s%s  %.1fs  %d MB%s%s" % (name, "%.4g %s" % figure[:2] if figure else "-", run.cores,
              probe_text(run), run.seconds, run.max_rss_kb // 1024, "  ERRORS" if run.errors else "",
              "  play log %d" % sum(run.play_log.values()) if run.play_log else ""), flush=True)

    # Processes alone may run side by side (--jobs): each is still alone in its own process. Each
    # line is printed as its run ends (in the list's order), so a long check shows how far it is.
    # With --no-alone the whole runs' figures stand without one alone: none is missing.
    if args.no_alone:
        alone.update((name, (None, 0)) for name in names)
    else:
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            for name, run in zip(names, pool.map(lambda n: one_alone(n, os.path.join(out, "alone", folder_name(n))),
                                                 names)):
                report_alone(name, run)

    # Each whole run on a core of its own where the set has more than one (run 1 on the first,
    # run 2 on the next), so one slow core cannot move every whole run. A whole run that holds a
    # benchmark with threads of its own starts on the whole set with a plan: the program moves to
    # the run's own core for each single-threaded benchmark and to the whole set for each one with
    # threads, as each ran alone, in one process and the binary's order.
    whole_names = list_benchmarks(bench, args.filter)
    whole_set = any(wide(n) for n in whole_names)
    whole = []
    for r in range(args.runs):
        own = [cores.all[r % len(cores.all)]]
        plan = [(n, cores.all if wide(n) else own) for n in whole_names] if whole_set else None
        print("bench_alone: whole run %d; load: %s" % (r + 1, os.getloadavg()), flush=True)
        run = run_bench(bench, "run %d" % (r + 1), os.path.join(out, "run%d" % (r + 1)), args.filter, args,
                        list(cores.all) if plan else own, plan, own)
        problems += ["run %d: %s" % (r + 1, e) for e in run.errors]
        print("  %.0fs @%s%s, peak %d MB%s" % (run.seconds, run_cores_text(run), probe_text(run),
              run.max_rss_kb // 1024, "".join("; play log %d x %s" % (n, m) for m, n in run.play_log.most_common())),
              flush=True)
        whole.append(run)

    def band(a, w):
        # The ratio's relative spread from both sides' (stddev / median), added in quadrature.
        spread = math.hypot(a[2], w[2])
        high = max(args.high, 1.0 + args.sigmas * spread)
        low = min(args.low, 1.0 / high)
        return low, high

    def outside(a, w):
        if a is None or w is None or a[0] <= 0:
            return False
        low, high = band(a, w)
        ratio = w[0] / a[0]
        if low <= ratio <= high:
            return False
        # A core runs now and then at about half its speed for a stretch of seconds to minutes
        # (as when its host keeps its other hardware thread busy): a median may fall on either
        # speed, a process may change speed between repetitions. Their fastest repetitions agree
        # when nothing was left behind; state left behind moves those too.
        if len(a) > 3 and len(w) > 3 and a[3] and w[3]:
            fastest = w[3] / a[3]
            return fastest < low or fastest > high
        return True

    # Suspects: outside the band in every whole run (one run's blip is the machine's load).
    suspects = [n for n in names if whole and all(outside(alone[n][0], run.medians.get(n)) for run in whole)]
    # name -> [(figure, cores)] of its runs alone again
    rechecks = {n: [] for n in names}
    if suspects and not args.no_alone and args.recheck > 0:
        print("bench_alone: %d suspects run alone again; load: %s" % (len(suspects), os.getloadavg()), flush=True)
        # A slow stretch of a core lasts seconds to minutes and may cover a run alone and what
        # follows it on that core: each recheck runs on another core than the first run alone's
        # where the set has one (turn about among the others), after the whole runs, and a
        # suspect's rechecks are spread out, every suspect's first before any second.
        for k in range(args.recheck):
            for n in suspects:
                first = alone_cores.get(n, "?").split()[0]
                others = [c for c in cores.all if str(c) != first] or cores.all
                run = one_alone(n, os.path.join(out, "recheck", "%s-%d" % (folder_name(n), k)),
                                others[k % len(others)])
                problems.extend("recheck %s: %s" % (n, e) for e in run.errors)
                figure = run.medians.get(n)
                if figure:
                    rechecks[n].append((figure, run.cores))
                    print("  again %-70s %.4g %s ±%.0f%% @%s%s" % (n, figure[0], figure[1], 100 * figure[2], run.cores,
                          probe_text(run)), flush=True)

    flagged = []
    header = "| benchmark | alone | " + " | ".join("run %d | ratio" % (r + 1) for r in range(args.runs)) + " | again |"
    print()
    print(header)
    print("|" + "---|" * (3 + 2 * args.runs))
    for name in names:
        figure = alone[name][0]
        cells = ["%.4g %s ±%.0f%% @%s" % (figure[0], figure[1], 100 * figure[2], alone_cores.get(name, "?"))
                 if figure else "-"]
        # Flagged only if outside against the first figure alone and against every recheck.
        figures = [f for f in [figure] + [f for f, _ in rechecks[name]] if f]
        mark = ""
        for run in whole:
            other = run.medians.get(name)
            if other is None or figure is None or figure[0] <= 0:
                # A whole run's figure stands without a ratio when there is none alone (--no-alone).
                cells += ["%.4g %s ±%.0f%% @%s" % (other[0], other[1], 100 * other[2],
                                                    run.bench_cores.get(name, run.cores)) if other else "-",
                          "-"]
                continue
            ratio = other[0] / figure[0]
            fast = " (fastest %.2f)" % (other[3] / figure[3]) if len(other) > 3 and other[3] and figure[3] else ""
            cells += ["%.4g ±%.0f%% @%s" % (other[0], 100 * other[2], run.bench_cores.get(name, run.cores)),
                      "%.2f%s%s" % (ratio, fast, " !" if outside(figure, other) else "")]
        if name in suspects and figures and all(outside(f, run.medians.get(name)) for f in figures for run in whole):
            mark = " **"
            flagged.append("%s: whole / alone %s (band %s)" % (
                name, ", ".join("%.2f" % (run.medians[name][0] / figure[0]) for run in whole),
                "%.2f..%.2f" % band(figure, whole[0].medians[name])))
        again = ", ".join("%.2f @%s" % (whole[-1].medians[name][0] / f[0], c) for f, c in rechecks[name]
                          if name in whole[-1].medians) or "-"
        print("| %s%s | %s | %s |" % (name, mark, " | ".join(cells), again))
    print()
    print("bench_alone: load at the end: %s" % (os.getloadavg(),))
    for f in flagged:
        print("outside noise: " + f)
    for p in problems:
        print("error: " + p)
    if not args.keep and not args.out:
        shutil.rmtree(out, ignore_errors=True)
    else:
        print("bench_alone: the runs' files are in " + out)
    if problems:
        return 1
    return 2 if flagged else 0


if __name__ == "__main__":
    sys.exit(main())
