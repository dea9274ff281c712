#!/usr/bin/env python3
"""Runs every benchmark alone (one process each), then the whole benchmark binary twice in a row,
and compares each benchmark's median in the whole runs with its median alone.

A figure that moves beyond the noise band (by default outside 0.77x..1.3x of the figure alone) is
flagged: either the machine's load moved it, or the benchmark depends on what ran before it (units,
maps, caches or statistics left behind, the random table's position, memory growth). Every process
runs in a scratch folder of its own; whatever it writes to the error log (ReportError.log) or to
standard error, a benchmark that reports an error, a process that fails and a temporary folder left
behind are errors of the run.

Exit status: 0 clean, 1 errors (log noise, failed benchmarks or processes, folders left behind),
2 no errors but figures outside the noise band.

    scripts/bench_alone.py --bench build/release/bench/korvela_bench --repetitions 5
"""
import argparse
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from collections import Counter

# Lines Google Benchmark itself writes about the run and the machine, not about a benchmark.
BANNER = re.compile(r"^(\d{4}-\d\d-\d\dT[\d:+-]+$|Running |Run on \(|CPU Caches:|  L\d (Data|Instruction|Unified) |"
                    r"Load Average: |\*\*\*WARNING\*\*\* (CPU scaling is enabled|Library was built as DEBUG))")
# An error log entry opens with its date line: "dd:mm:yyyy  hh:mm:ss<TAB>".
LOG_DATE = re.compile(r"^\d\d:\d\d:\d{4}  \d\d:\d\d:\d\d\t$")


def regex_escape(name):
    # Google Benchmark's filter is an extended regular expression (not Python's re.escape dialect).
    return "".join("\\" + c if c in ".^$*+?()[]{}|\\" else c for c in name)


def list_benchmarks(bench, filt):
    out = subprocess.run([bench, "--benchmark_list_tests", "--benchmark_filter=" + filt], capture_output=True,
                         text=True, env=run_env(), check=True)
    return [line.strip() for line in out.stdout.splitlines() if line.strip()]


def run_env():
    env = dict(os.environ)
    env.update(SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", KORVELA_HEADLESS="1")
    return env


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


class Run:
    def __init__(self, label, folder):
        self.label = label
        self.folder = folder
        self.medians = {}  # name -> (figure, unit, relative spread)
        self.errors = []
        self.max_rss_kb = 0
        self.seconds = 0.0


def run_bench(bench, label, folder, filt, args):
    os.makedirs(folder, exist_ok=True)
    run = Run(label, folder)
    json_path = os.path.join(folder, "result.json")
    cmd = [bench, "--benchmark_filter=" + filt, "--benchmark_repetitions=%d" % args.repetitions,
           "--benchmark_report_aggregates_only=true", "--benchmark_out=" + json_path,
           "--benchmark_out_format=json"]
    if args.min_time is not None:
        cmd.append("--benchmark_min_time=%g" % args.min_time)
    start = time.monotonic()
    status_path = os.path.join(folder, "status.txt")
    if args.reuse and os.path.exists(status_path):
        # A run of an earlier call: its files are read again, nothing is run.
        with open(status_path) as f:
            returncode, run.max_rss_kb, pid = (int(v) for v in f.read().split())
    else:
        with open(os.path.join(folder, "stdout.txt"), "w") as out, open(os.path.join(folder, "stderr.txt"), "w") as err:
            proc = subprocess.Popen(cmd, cwd=folder, stdout=out, stderr=err, env=run_env())
            # wait4 gives this process's own peak memory, not the largest of all children so far.
            _, status, usage = os.wait4(proc.pid, 0)
        returncode, run.max_rss_kb, pid = os.waitstatus_to_exitcode(status), usage.ru_maxrss, proc.pid
        with open(status_path, "w") as f:
            f.write("%d %d %d\n" % (returncode, run.max_rss_kb, pid))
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
    for b in data.get("benchmarks", []):
        name = b.get("run_name", b.get("name"))
        if b.get("error_occurred"):
            run.errors.append("%s: %s" % (name, b.get("error_message", "error")))
            continue
        if b.get("run_type") != "aggregate":
            # One repetition: its own figure is the median.
            stats.setdefault(name, {})["median"] = b
            continue
        stats.setdefault(name, {})[b.get("aggregate_name")] = b
    for name, agg in stats.items():
        med = agg.get("median")
        if med is None:
            continue
        # Benchmarks timed on the wall clock (threads, waits) say so in their name.
        key = "real_time" if name.endswith("/real_time") else "cpu_time"
        figure = med[key]
        spread = 0.0
        if "stddev" in agg and figure > 0:
            spread = agg["stddev"][key] / figure
        run.medians[name] = (figure, med.get("time_unit", "ns"), spread)
    return run


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bench", default=os.path.join(here, "..", "build", "release", "bench", "korvela_bench"),
                    help="the benchmark binary (default build/release/bench/korvela_bench)")
    ap.add_argument("--filter", default=".", help="which benchmarks (a Google Benchmark filter)")
    ap.add_argument("--repetitions", type=int, default=5,
                    help="repetitions of each benchmark (median taken; the table adds the spread, stddev / median)")
    ap.add_argument("--min-time", type=float, default=None, help="seconds each repetition runs at least")
    ap.add_argument("--high", type=float, default=1.3, help="flag a whole-run figure above this times alone")
    ap.add_argument("--low", type=float, default=0.77, help="flag a whole-run figure below this times alone")
    ap.add_argument("--jobs", type=int, default=1, help="benchmarks run alone side by side (each in its own process)")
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
    names = list_benchmarks(bench, args.filter)
    print("bench_alone: %d benchmarks, %d repetitions each; load: %s" % (len(names), args.repetitions,
          os.getloadavg()), flush=True)

    alone = {}
    problems = []

    def one_alone(item):
        i, name = item
        return run_bench(bench, name, os.path.join(out, "alone", "%03d" % i), "^" + regex_escape(name) + "$", args)

    # Processes alone may run side by side (--jobs): each is still alone in its own process.
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        runs_alone = list(pool.map(one_alone, enumerate(names))) if not args.no_alone else [Run(n, "") for n in names]
    for name, run in zip(names, runs_alone):
        figure = run.medians.get(name)
        alone[name] = (figure, run.max_rss_kb)
        if figure is None and not run.errors:
            run.errors.append("no figure")
        problems += ["alone %s: %s" % (name, e) for e in run.errors]
        print("  alone %-70s %s  %.1fs  %d MB%s" % (name, "%.4g %s" % figure[:2] if figure else "-", run.seconds,
              run.max_rss_kb // 1024, "  ERRORS" if run.errors else ""), flush=True)

    whole = []
    for r in range(args.runs):
        print("bench_alone: whole run %d; load: %s" % (r + 1, os.getloadavg()), flush=True)
        run = run_bench(bench, "run %d" % (r + 1), os.path.join(out, "run%d" % (r + 1)), args.filter, args)
        problems += ["run %d: %s" % (r + 1, e) for e in run.errors]
        print("  %.0fs, peak %d MB" % (run.seconds, run.max_rss_kb // 1024), flush=True)
        whole.append(run)

    flagged = []
    header = "| benchmark | alone | " + " | ".join("run %d | ratio" % (r + 1) for r in range(args.runs)) + " |"
    print()
    print(header)
    print("|" + "---|" * (2 + 2 * args.runs))
    for name in names:
        figure = alone[name][0]
        cells = ["%.4g %s ±%.0f%%" % (figure[0], figure[1], 100 * figure[2]) if figure else "-"]
        mark = ""
        for run in whole:
            other = run.medians.get(name)
            if other is None or figure is None or figure[0] <= 0:
                cells += ["-", "-"]
                continue
            ratio = other[0] / figure[0]
            outside = ratio > args.high or ratio < args.low
            if outside:
                mark = " **"
                flagged.append("%s: %s %.2fx" % (name, run.label, ratio))
            cells += ["%.4g ±%.0f%%" % (other[0], 100 * other[2]), "%.2f%s" % (ratio, " !" if outside else "")]
        print("| %s%s | %s |" % (name, mark, " | ".join(cells)))
    print()
    print("bench_alone: load at the end: %s" % (os.getloadavg(),))
    for f in flagged:
        print("outside %.2fx..%.2fx: %s" % (args.low, args.high, f))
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
