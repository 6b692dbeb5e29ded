#!/usr/bin/env python3
"""Figures for the harness's own cost.

1. golden_live: the full fourteen-test run against the floor of spawning the same fourteen kiv
   children two at a time (the machine has two cores), as a ratio of medians.
2. many_tests: the harness alone over 1,000 / 10,000 / 100,000 trivial tests, listing and
   running: wall time, time per test and peak RSS, so that a per-test cost that grows with
   the number of tests, or memory that does, shows.

Usage: bench/harness_bench.py [BUILD_DIR] [--repeat N] [--counts 1000,10000,100000]
It prints figures and asserts nothing; compare runs on the same machine.
"""

import argparse
import concurrent.futures
import os
import shlex
import statistics
import subprocess
import sys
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


def record_kiv_invocations(golden_live, kiv):
    """Runs the suite once through a recording wrapper and returns the argument lists."""
    with tempfile.TemporaryDirectory() as directory:
        log = os.path.join(directory, "calls")
        wrapper = os.path.join(directory, "kiv")
        with open(wrapper, "w", encoding="utf-8") as f:
            f.write("#!/bin/sh\n"
                    f"printf '%s\\n' \"$*\" >> {shlex.quote(log)}\n"
                    f"exec {shlex.quote(kiv)} \"$@\"\n")
        os.chmod(wrapper, 0o755)
        subprocess.run([golden_live, "--test-threads", "1"], env=clean_env(KIV_BINARY=wrapper),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        with open(log, encoding="utf-8") as f:
            return [line.split() for line in f.read().splitlines()]


def spawn_floor(kiv, invocations):
    """Runs every recorded invocation, two at a time, each with an empty home of its own."""
    def one(args):
        with tempfile.TemporaryDirectory() as home:
            env = clean_env(HOME=home, USERPROFILE=home, MOK_HOME=home)
            subprocess.run([kiv, *args], env=env, cwd=home, stdin=subprocess.DEVNULL,
                           capture_output=True, check=False)

    start = time.perf_counter()
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        list(pool.map(one, invocations))
    return time.perf_counter() - start


def bench_golden_live(build, repeat):
    golden_live = os.path.join(build, "tests", "golden_live")
    kiv = os.environ.get("KIV_BINARY", os.path.join(ROOT, "target", "debug", "kiv"))
    if not (os.path.exists(golden_live) and os.path.exists(kiv)):
        print(f"golden_live: skipped ({golden_live} or {kiv} is missing)")
        return
    invocations = record_kiv_invocations(golden_live, kiv)
    suite = [wall([golden_live, "--test-threads", "2"], env=clean_env(KIV_BINARY=kiv))
             for _ in range(repeat)]
    floor = [spawn_floor(kiv, invocations) for _ in range(repeat)]
    suite_median = statistics.median(suite)
    floor_median = statistics.median(floor)
    print("golden_live, 14 tests, 2 threads (median of %d)" % repeat)
    print(f"  full run            {suite_median * 1000:8.1f} ms")
    print(f"  {len(invocations):2d} kiv children 2x  {floor_median * 1000:8.1f} ms  (floor)")
    print(f"  ratio               {suite_median / floor_median:8.2f}x  (aim: <= 1.25x)")


def bench_many_tests(build, counts, repeat):
    many = os.path.join(build, "selftest", "synthetic", "many_tests")
    print("\nharness alone over trivial tests (median of %d; default thread count)" % repeat)
    print(f"  {'tests':>7} {'mode':>5} {'wall ms':>9} {'us/test':>8} {'peak RSS MiB':>13}")
    for count in counts:
        env = clean_env(SYNTHETIC_TEST_COUNT=str(count))
        for mode, args in (("list", ["--list"]), ("run", [])):
            seconds = statistics.median(wall([many, *args], env=env) for _ in range(repeat))
            rss = peak_rss_kib([many, *args], env) / 1024
            print(f"  {count:>7} {mode:>5} {seconds * 1000:9.1f} {seconds / count * 1e6:8.2f} "
                  f"{rss:13.1f}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--counts", default="1000,10000,100000")
    args = parser.parse_args()
    bench_golden_live(args.build, args.repeat)
    bench_many_tests(args.build, [int(c) for c in args.counts.split(",")], args.repeat)


if __name__ == "__main__":
    main()
