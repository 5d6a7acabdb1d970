#!/usr/bin/env python3
"""Compares the benchmarks of another commit with those of the current build.

Builds the benchmark programs of COMMIT in a folder of their own
(build-bench/<commit>/, a detached work tree and its build), then runs each
program of both builds in turn, alternated round by round, so that both meet
the same machine, and prints for every benchmark the two medians and their
ratio (current / COMMIT; above 1 is slower now).

    scripts/bench_compare.py 11484bf
    scripts/bench_compare.py 11484bf --programs bench_mapedit bench_parcels \
        --filter 'Select|Check' --rounds 5

The current build is build/ (scripts/build.sh makes it). Beside the real
time's ratio stands that of the processor time the benchmark reports; --stat min takes
each side's least figure instead of the median.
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
    "bench_qc", "bench_boundary_points", "bench_sheets", "bench_convert",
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


def run_once(binary, names, repetitions):
    pattern = "^(" + "|".join(re.escape(n) for n in names) + ")$"
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as f:
        out = f.name
    try:
        cmd = [binary, "--benchmark_filter=" + pattern, "--benchmark_out=" + out,
               "--benchmark_out_format=json", "--benchmark_repetitions=%d" % repetitions]
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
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
        row = figures.setdefault(name, {"real": [], "cpu": []})
        row["real"].append(b["real_time"] * scale)
        row["cpu"].append(b["cpu_time"] * scale)
    return figures


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("commit")
    ap.add_argument("--programs", nargs="+", default=DEFAULT_PROGRAMS)
    ap.add_argument("--filter", default=".", help="benchmarks whose name this pattern finds")
    ap.add_argument("--rounds", type=int, default=3, help="runs of each side, alternated")
    ap.add_argument("--repetitions", type=int, default=1, help="repetitions within one run")
    ap.add_argument("--stat", choices=["median", "min"], default="median",
                    help="the figure taken of each side's runs: the median, or the least (steadier on a "
                    "machine that other work shares)")
    ap.add_argument("--current", default=os.path.join(TOP, "build", "bench"),
                    help="the folder of the current build's benchmark programs")
    args = ap.parse_args()

    sha, base_dir = build_commit(args.commit, args.programs)
    rows = []
    for program in args.programs:
        base_bin, cur_bin = os.path.join(base_dir, program), os.path.join(args.current, program)
        if not (os.path.isfile(base_bin) and os.path.isfile(cur_bin)):
            print("%s: not in both builds, passed over" % program, file=sys.stderr)
            continue
        names = sorted(set(listed(base_bin, args.filter)) & set(listed(cur_bin, args.filter)))
        if not names:
            continue
        sides = {"base": {}, "current": {}}
        for r in range(args.rounds):
            # Alternated, each round starting with the other side.
            order = [("base", base_bin), ("current", cur_bin)]
            for side, binary in order if r % 2 == 0 else reversed(order):
                print("round %d/%d: %s %s" % (r + 1, args.rounds, side, program), file=sys.stderr,
                      flush=True)
                for name, fig in run_once(binary, names, args.repetitions).items():
                    got = sides[side].setdefault(name, {"real": [], "cpu": []})
                    got["real"] += fig["real"]
                    got["cpu"] += fig["cpu"]
        for name in names:
            b, c = sides["base"].get(name), sides["current"].get(name)
            if not b or not c or not b["real"] or not c["real"]:
                continue
            stat = statistics.median if args.stat == "median" else min
            br, cr = stat(b["real"]), stat(c["real"])
            row = [program, name, br, cr, cr / br if br > 0 else float("nan")]
            bc, cc = stat(b["cpu"]), stat(c["cpu"])
            row.append(cc / bc if bc > 0 else float("nan"))
            rows.append(row)

    print("\n| program | benchmark | %s (ms) | current (ms) | × real | × cpu |" % sha)
    print("|---|---|---|---|---|---|")
    for program, name, br, cr, ratio, cpu in rows:
        print("| %s | %s | %.3f | %.3f | %.2f | %.2f |" % (program, name, br, cr, ratio, cpu))
    worst = max((r[4] for r in rows), default=float("nan"))
    print("\n%d benchmarks; the highest ratio %.2f" % (len(rows), worst))


if __name__ == "__main__":
    main()
