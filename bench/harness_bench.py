#!/usr/bin/env python3
"""Figures for the harness's own cost.

1. golden_live: the full fourteen-test run beside two floors that spawn the same fourteen kiv
   children two at a time (the machine has two cores), each with the sandbox tree the suite
   gave it written before and removed after: bench/spawn_floor through the project's platform
   layer, and bench/plain_spawn_floor with direct system calls and nothing of the project. Each
   is printed with its CPUs utilized and as a ratio to the plain floor, medians of 60 alternating
   runs per --repeat (300 by default).
2. many_tests: the harness alone over 1,000 / 10,000 / 100,000 trivial tests, listing and
   running: wall time, time per test and peak RSS, so that a per-test cost that grows with
   the number of tests, or memory that does, shows. Each run is measured beside
   bench/thread_floor, what giving each test a thread of its own costs when nothing more is
   done (a thread per test started at its turn, as many in flight, one result each over a
   mutex/condition-variable channel, the join), and its time printed as a ratio to it.

Usage: bench/harness_bench.py [BUILD_DIR] [--repeat N] [--counts 1000,10000,100000]
It prints figures and asserts nothing; compare runs on the same machine.
"""

import argparse
import os
import resource
import shlex
import statistics
import subprocess
import sys
import tarfile
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def wall(command, env=None, cwd=None):
    start = time.perf_counter()
    subprocess.run(command, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return time.perf_counter() - start


def peak_rss_kib(command, env):
    """Peak resident set of one run, as many_tests reports it from inside (a parent's memory
    would otherwise count: the kernel carries the high-water mark across fork and exec)."""
    done = subprocess.run(command, env={**env, "MANY_TESTS_PEAK_RSS": "1"},
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True, check=False)
    for line in done.stderr.splitlines():
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    return 0


def clean_env(**extra):
    env = {k: v for k, v in os.environ.items() if not k.startswith("RUST_TEST")}
    env.update(extra)
    return env


def record_kiv_invocations(golden_live, kiv, directory):
    """Runs the suite once through a recording wrapper and writes the plan that
    bench/spawn_floor replays: per run of kiv, the home as kiv found it (extracted into a
    directory of its own), its working directory relative to that home, and its arguments."""
    log = os.path.join(directory, "recorded")
    wrapper = os.path.join(directory, "kiv")
    with open(wrapper, "w", encoding="utf-8") as f:
        f.write("#!/bin/sh\n"
                f"n=$(wc -l < {shlex.quote(log)} 2>/dev/null || echo 0)\n"
                f"tree={shlex.quote(directory)}/home-$n.tar\n"
                "tar -C \"$HOME\" -cf \"$tree\" .\n"
                "cwd=$(pwd); case $cwd in \"$HOME\"*) cwd=\"~${cwd#\"$HOME\"}\" ;; esac\n"
                # One tab before each argument, so that one holding a space stays whole.
                "{ printf '%s\\t%s' \"$tree\" \"$cwd\"; for a in \"$@\"; do printf '\\t%s' \"$a\"; done;"
                f" echo; }} >> {shlex.quote(log)}\n"
                f"exec {shlex.quote(kiv)} \"$@\"\n")
    os.chmod(wrapper, 0o755)
    subprocess.run([golden_live, "--test-threads", "1"], env=clean_env(KIV_BINARY=wrapper),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    plan = os.path.join(directory, "plan")
    os.mkdir(plan)
    with open(log, encoding="utf-8") as f:
        recorded = f.read().splitlines()
    with open(os.path.join(plan, "calls"), "w", encoding="utf-8") as calls:
        for n, line in enumerate(recorded):
            tree, rest = line.split("\t", 1)
            home = os.path.join(plan, f"home-{n}")
            os.mkdir(home)
            with tarfile.open(tree) as archive:
                archive.extractall(home)
            calls.write(f"{home}\t{rest}\n")
    return plan, len(recorded)


def timed(command, env=None):
    """Wall time and CPU time (user + system, of the process and every descendant it waited
    for) of one run, which must succeed: a floor that fails early would look fast."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, check=False)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"{command[0]} failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return seconds, cpu


def bench_golden_live(build, repeat):
    golden_live = os.path.join(build, "tests", "golden_live")
    floor = os.path.join(build, "bench", "spawn_floor")
    plain = os.path.join(build, "bench", "plain_spawn_floor")
    # The fast C stand-in by default, so that the harness's share is not hidden behind the
    # start-up of a larger program under test; KIV_BINARY picks another.
    kiv = os.path.abspath(os.environ.get("KIV_BINARY", os.path.join(build, "bench", "fast_kiv")))
    if not all(os.path.exists(path) for path in (golden_live, floor, plain, kiv)):
        print(f"golden_live: skipped ({golden_live}, {floor}, {plain} or {kiv} is missing)")
        return
    # 300 runs each by default: a run takes some tens of milliseconds, and the medians of 60
    # runs of two copies of one program came 3 % apart on a quiet machine, those of 300 runs
    # under 1 %. Never fewer than 20.
    runs = max(repeat * 60, 20)
    with tempfile.TemporaryDirectory() as directory:
        plan, children = record_kiv_invocations(golden_live, kiv, directory)
        programs = {
            "golden_live": ([golden_live, "--test-threads", "2"], clean_env(KIV_BINARY=kiv)),
            "spawn_floor": ([floor, kiv, plan, "2"], clean_env()),
            "plain_floor": ([plain, kiv, plan, "2"], clean_env()),
        }
        # The three alternate, so that a change in the machine's load meets all of them.
        results = {name: [] for name in programs}
        for _ in range(runs):
            for name, (command, env) in programs.items():
                results[name].append(timed(command, env))
    medians = {name: statistics.median(s for s, _ in times) for name, times in results.items()}
    utilised = {name: statistics.median(cpu / s for s, cpu in times)
                for name, times in results.items()}
    print(f"golden_live, 14 tests, 2 threads, {children} children of {kiv} (medians of {runs} "
          "alternating runs)")
    print(f"  {'program':<13} {'wall ms':>8} {'CPUs utilized':>14} {'to plain floor':>15}")
    for name, note in (("golden_live", ""),
                       ("spawn_floor", "  (the platform layer's share)"),
                       ("plain_floor", "  (direct system calls)")):
        print(f"  {name:<13} {medians[name] * 1000:8.1f} {utilised[name]:14.2f} "
              f"{medians[name] / medians['plain_floor']:14.2f}x{note}")
    print("  aim: golden_live <= 1.15x and spawn_floor <= 1.05x the plain floor")


def bench_many_tests(build, counts, repeat, threads):
    many = os.path.join(build, "selftest", "synthetic", "many_tests")
    floor = os.path.join(build, "bench", "thread_floor")
    print("\nharness alone over trivial tests (medians; %d threads)" % threads)
    # The best of the runs too: on a shared machine the fastest run of each is the one that
    # met the least interference, the closest to what the harness itself costs.
    print(f"  {'tests':>7} {'mode':>5} {'runs':>5} {'wall ms':>9} {'us/test':>8} "
          f"{'peak RSS MiB':>13} {'floor us/test':>14} {'ratio':>6} {'best-of ratio':>14}")
    for count in counts:
        env = clean_env(SYNTHETIC_TEST_COUNT=str(count))
        # Short runs are repeated more: the median of a few runs of some tens of milliseconds
        # moves by a tenth from one benchmark to the next on a shared machine.
        runs = max(repeat, repeat * 10_000 // count)
        for mode, args in (("list", ["--list"]), ("run", ["--test-threads", str(threads)])):
            # Harness and floor alternate, so that a change in the machine's load meets both.
            harness_runs, floor_runs = [], []
            for _ in range(runs):
                harness_runs.append(wall([many, *args], env=env))
                if mode == "run":
                    floor_runs.append(wall([floor, str(count), str(threads)]))
            seconds = statistics.median(harness_runs)
            rss = peak_rss_kib([many, *args], env) / 1024
            line = (f"  {count:>7} {mode:>5} {runs:>5} {seconds * 1000:9.1f} "
                    f"{seconds / count * 1e6:8.2f} {rss:13.1f}")
            if floor_runs:
                floor_seconds = statistics.median(floor_runs)
                line += (f" {floor_seconds / count * 1e6:14.2f} "
                         f"{seconds / floor_seconds:5.2f}x "
                         f"{min(harness_runs) / min(floor_runs):13.2f}x")
            print(line)
    print("  aim: ratio <= 1.2x at every size; peak RSS at 100,000 tests <= 45 MiB")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--counts", default="1000,10000,100000")
    parser.add_argument("--threads", type=int, default=2)
    args = parser.parse_args()
    bench_golden_live(args.build, args.repeat)
    bench_many_tests(args.build, [int(c) for c in args.counts.split(",")], args.repeat,
                     args.threads)


if __name__ == "__main__":
    main()
