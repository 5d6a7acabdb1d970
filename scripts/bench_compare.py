#!/usr/bin/env python3
"""Compares the benchmarks of other commits with those of the current build.

Builds the benchmark programs of each COMMIT in a folder of their own
(build-bench/<commit>/, a detached work tree and its build), then runs each
program of every build in turn, the order turned round by round, so that all
meet the same machine, and prints for every benchmark the medians and the
ratio of the current build's to each commit's (above 1 is slower now).

    scripts/bench_compare.py 11484bf
    scripts/bench_compare.py 11484bf 39054d9 --programs bench_mapedit bench_parcels \
        --filter 'Select|Check' --rounds 5

The current build is build/ (scripts/build.sh makes it). Beside the real
time's ratio stands that of the processor time the benchmark reports; --stat min takes
each side's least figure instead of the median. With --memory each benchmark runs in a
process of its own, and the table adds its peak resident memory (the most of its runs)
and that ratio.
"""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

DEFAULT_PROGRAMS = [
    "bench_dxf", "bench_landuse", "bench_landuse_area", "bench_mapedit", "bench_parcels",
    "bench_qc", "bench_boundary_points", "bench_sheets", "bench_convert", "bench_erase",
]

def run(cmd, **kw):
    print("+", " ".join(cmd), file=sys.stderr, flush=True)
    return subprocess.run(cmd, check=True, **kw)


def build_commit(commit, programs):
    sha = subprocess.check_output(["git", "-C", TOP, "rev-parse", "--short", commit], text=True).strip()
    root = os.path.join(TOP, "build-bench", sha)
    src, build = os.path.join(root, "src"), os.path.join(root, "build")
    if not os.path.isdir(src):
        os.makedirs(root, exist_ok=True)
        run(["git", "-C", TOP, "worktree", "add", "--detach", src, sha])
    if not os.path.isfile(os.path.join(build, "CMakeCache.txt")):
        cmd = ["cmake", "-S", src, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
               "-DVARNOTH_TESTS=OFF"]
        if shutil.which("ccache"):
            cmd.append("-DCMAKE_CXX_COMPILER_LAUNCHER=ccache")
        run(cmd)
    have = [p for p in programs if os.path.isfile(os.path.join(src, "bench", p + ".cpp"))]
    # The compiler cache, where installed, shares what both trees compile alike.
    env = dict(os.environ, CCACHE_BASEDIR=src, CCACHE_NOHASHDIR="1")
    run(["cmake", "--build", build, "--parallel", str(os.cpu_count() or 2), "--target", *have], env=env)
    return sha, os.path.join(build, "bench")


def listed(binary, pattern):
    out = subprocess.check_output([binary, "--benchmark_list_tests", "--benchmark_filter=" + pattern],
                                  text=True)
    return [line.strip() for line in out.splitlines() if line.strip()]


def run_process(cmd):
    """Runs cmd to its end; returns its peak resident memory in KiB."""
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise subprocess.CalledProcessError(proc.returncode, cmd)
    return usage.ru_maxrss


def run_once(binary, names, repetitions, each=False):
    if each:
        figures = {}
        for name in names:
            figures.update(run_once(binary, [name], repetitions))
        return figures
    pattern = "^(" + "|".join(re.escape(n) for n in names) + ")$"
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as f:
        out = f.name
    try:
        cmd = [binary, "--benchmark_filter=" + pattern, "--benchmark_out=" + out,
               "--benchmark_out_format=json", "--benchmark_repetitions=%d" % repetitions]
        peak = run_process(cmd)
        with open(out) as f:
            data = json.load(f)
    finally:
        os.unlink(out)
    figures = {}
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate":
            continue
        name = b.get("run_name", b["name"])
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
        row = figures.setdefault(name, {"real": [], "cpu": [], "peak": []})
        row["real"].append(b["real_time"] * scale)
        row["cpu"].append(b["cpu_time"] * scale)
        # One benchmark a process: the process's peak is the benchmark's own.
        if len(names) == 1:
            row["peak"] = [peak]
    return figures


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("commits", nargs="+", metavar="commit")
    ap.add_argument("--programs", nargs="+", default=DEFAULT_PROGRAMS)
    ap.add_argument("--filter", default=".", help="benchmarks whose name this pattern finds")
    ap.add_argument("--rounds", type=int, default=3, help="runs of each side, alternated")
    ap.add_argument("--repetitions", type=int, default=1, help="repetitions within one run")
    ap.add_argument("--stat", choices=["median", "min"], default="median",
                    help="the figure taken of each side's runs: the median, or the least (steadier on a "
                    "machine that other work shares)")
    ap.add_argument("--memory", action="store_true",
                    help="run each benchmark in a process of its own and compare peak memory too")
    ap.add_argument("--current", default=os.path.join(TOP, "build", "bench"),
                    help="the folder of the current build's benchmark programs")
    args = ap.parse_args()

    bases = [build_commit(c, args.programs) for c in args.commits]
    stat = statistics.median if args.stat == "median" else min
    rows = []
    for program in args.programs:
        bins = [(sha, os.path.join(d, program)) for sha, d in bases]
        bins.append(("current", os.path.join(args.current, program)))
        if not all(os.path.isfile(b) for _, b in bins):
            print("%s: not in every build, passed over" % program, file=sys.stderr)
            continue
        names = set(listed(bins[-1][1], args.filter))
        for _, b in bins[:-1]:
            names &= set(listed(b, args.filter))
        names = sorted(names)
        if not names:
            continue
        sides = {side: {} for side, _ in bins}
        for r in range(args.rounds):
            # Each round starts with another side, so that none always runs first.
            shift = r % len(bins)
            for side, binary in bins[shift:] + bins[:shift]:
                print("round %d/%d: %s %s" % (r + 1, args.rounds, side, program), file=sys.stderr,
                      flush=True)
                for name, fig in run_once(binary, names, args.repetitions, args.memory).items():
                    got = sides[side].setdefault(name, {"real": [], "cpu": [], "peak": []})
                    for key in ("real", "cpu", "peak"):
                        got[key] += fig[key]
        for name in names:
            figs = [sides[side].get(name) for side, _ in bins]
            if any(not f or not f["real"] for f in figs):
                continue
            real = [stat(f["real"]) for f in figs]
            cpu = [stat(f["cpu"]) for f in figs]
            peak = [max(f["peak"]) / 1024.0 if f["peak"] else float("nan") for f in figs]
            ratios = []
            for k in range(len(bases)):
                ratios.append(real[-1] / real[k] if real[k] > 0 else float("nan"))
                ratios.append(cpu[-1] / cpu[k] if cpu[k] > 0 else float("nan"))
                if args.memory:
                    ratios.append(peak[-1] / peak[k] if peak[k] > 0 else float("nan"))
            rows.append([program, name, real + (peak if args.memory else []), ratios])

    heads = [sha for sha, _ in bases]
    cols = ["%s (ms)" % h for h in heads] + ["current (ms)"]
    per = ["× real %s", "× cpu %s"]
    if args.memory:
        cols += ["%s (MiB)" % h for h in heads] + ["current (MiB)"]
        per.append("× peak %s")
    cols += [p % h for h in heads for p in per]
    print("\n| program | benchmark | " + " | ".join(cols) + " |")
    print("|---|---|" + "---|" * len(cols))
    for program, name, figs, ratios in rows:
        print("| %s | %s | " % (program, name) + " | ".join("%.3f" % v for v in figs) + " | " +
              " | ".join("%.2f" % v for v in ratios) + " |")
    step = len(per)
    worst = max((max(r[3][0::step]) for r in rows), default=float("nan"))
    print("\n%d benchmarks; the highest ratio of real time %.2f" % (len(rows), worst))
    if args.memory:
        most = max((max(r[3][2::step]) for r in rows), default=float("nan"))
        print("the highest ratio of peak memory %.2f" % most)

if __name__ == "__main__":
    main()
