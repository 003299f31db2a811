#!/usr/bin/env python3
"""Runs every benchmark program of a build and prints one table.

Each program in BUILD/bench (bench_<name>, built from tools/bench/<name>.cpp)
prints, besides its own report, one or more machine-readable lines:

    RESULT name=<id> value=<number> unit=<unit> [baseline=<number>]
           [ratio=<number> [ratio_min=<number> ratio_max=<number>]
           [rounds=<count>] [target=<measure><op><number>] [equal_work=1]

where <measure> is ratio, value or growth (value - baseline) and <op> is one
of <, <=, >, >=. A measure taken over rounds gives the median ratio with its
spread. The table lists the known rows in a fixed order, then any others;
a row whose program is missing, failed or ran past its time says so.

Every known row must come with its target: one printed without is refused
(a program that lost its target would otherwise pass unseen); only rows
the table does not know are shown without one. equal_work=1 marks a
baseline that does the program's work by the shortest way: when the
program beats it in every round (the whole spread of the ratio on the
program's side of 1), the baseline does less or other work than the program
and the row says so instead of passing.

Exits 1 when any row misses its target or could not be measured.

    tools/bench/run.py [--build DIR] [--only NAME ...] [--timeout SECONDS]
"""

import argparse
import operator
import os
import signal
import subprocess
import sys
import threading
import time

# Known rows: result name, what it measures, and the program that reports it.
ROWS = [
    ("share_scan", "Share scan vs MD5 on as many threads (time)", "bench_share_scan"),
    ("share_scan_speedup", "Share scan vs MD5 on one thread (time)", "bench_share_scan"),
    ("share_cached_rescan", "Re-login scan, 20,000 files cached vs first", "bench_share_cache"),
    ("share_scan_scaling", "Cold scan per file, 20,000 vs 5,000 files", "bench_share_cache"),
    ("share_scan_memory", "Peak memory, 100,000-file scan", "bench_share_cache"),
    ("download_throughput", "Download vs plain loopback reader", "bench_download"),
    ("upload_throughput", "Upload vs plain 64 KiB sender", "bench_upload"),
    ("idle_cpu", "CPU time connected, idle 30 s", "bench_idle_cpu_qt"),
    ("result_memory", "Peak memory, 10,000 results listed", "bench_result_memory_qt"),
    ("download_memory", "Peak memory, 1 GiB download", "bench_download"),
    ("download_resume", "Download resumed from 50% vs whole (time)", "bench_download"),
    ("startup", "Start to main window vs bare Qt", "bench_startup_qt"),
    ("download_limit", "Download capped at 4 MiB/s: rate / cap (at least)", "bench_queue"),
    ("download_limit_over", "Download capped at 4 MiB/s: rate / cap (at most)", "bench_queue"),
    ("state_file_write", "Kept queue of 5,000 written vs plain synced write", "bench_queue"),
    ("transfers_window_cpu", "Transfers window, 1,000 rows, 200 updating (CPU %)",
     "bench_transfers_window_qt"),
    ("log_burst", "1,000 lines of 64 KB shown in a log (time)", "bench_log_burst_qt"),
    ("slow_flood", "Real GETs served, 40 addresses x 4 slow connections", "bench_slow_flood"),
    ("log_burst_close", "Its window closed after the burst (time)", "bench_log_burst_qt"),
]

OPS = {"<=": operator.le, ">=": operator.ge, "<": operator.lt, ">": operator.gt}


def parse_result(line):
    fields = {}
    for token in line.split()[1:]:
        key, sep, value = token.partition("=")
        if sep:
            fields[key] = value
    return fields


def number(text):
    try:
        return float(text)
    except (TypeError, ValueError):
        return None


def judge(fields):
    """The target text and whether it is met (None when it cannot be told)."""
    target = fields.get("target", "")
    if not target:
        return "-", None
    for op in ("<=", ">=", "<", ">"):
        measure, sep, limit = target.partition(op)
        if sep:
            break
    else:
        return target or "-", None
    limit = number(limit)
    value = number(fields.get("value"))
    baseline = number(fields.get("baseline"))
    if measure == "ratio":
        actual = number(fields.get("ratio"))
    elif measure == "growth":
        actual = value - baseline if value is not None and baseline is not None else None
    else:
        actual = value
    if actual is None or limit is None:
        return target, None
    unit = fields.get("unit", "") if measure != "ratio" else ""
    shown = f"{measure} {op} {fields['target'].partition(op)[2]}" + (f" {unit}" if unit else "")
    return shown, OPS[op](actual, limit)


# A program still running after this many seconds is killed: its rows fail.
DEFAULT_TIMEOUT = 1800
TIMED_OUT = "timed out"


def run_program(path, env, timeout=DEFAULT_TIMEOUT):
    """Runs one program, echoing its output; its RESULT lines and exit code
    (TIMED_OUT when it was killed for running past timeout seconds)."""
    print(f"== {os.path.basename(path)}", file=sys.stderr, flush=True)
    started = time.monotonic()
    # A group of its own, so that the children it started go with it.
    process = subprocess.Popen([path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               env=env, text=True, errors="replace", start_new_session=True)
    killed = threading.Event()

    def kill():
        killed.set()
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    timer = threading.Timer(timeout, kill)
    timer.start()
    results = []
    try:
        for line in process.stdout:
            if line.startswith("RESULT "):
                results.append(parse_result(line))
            elif line.strip():
                print("   " + line.rstrip(), file=sys.stderr, flush=True)
        code = process.wait()
    finally:
        timer.cancel()
    if killed.is_set():
        code = TIMED_OUT
    print(f"   ({time.monotonic() - started:.1f} s, exit {code})", file=sys.stderr, flush=True)
    return results, code


def baseline_lost(fields):
    """True when a baseline of equal work lost to the program in every
    round: the ratio's whole spread lies on the program's side of 1 (the
    side the target's operator points to)."""
    if fields.get("equal_work") != "1":
        return False
    target = fields.get("target", "")
    low, high = number(fields.get("ratio_min")), number(fields.get("ratio_max"))
    if not target.startswith("ratio") or low is None or high is None:
        return False
    if target[len("ratio"):].startswith(">"):
        return low > 1
    return high < 1


def format_number(text):
    value = number(text)
    if value is None:
        return text or "-"
    if abs(value) < 1:
        return f"{value:.3f}"
    return f"{value:.2f}" if abs(value) < 100 else f"{value:.1f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the build folder (default: build)")
    parser.add_argument("--only", nargs="*", help="run only these programs (bench_<name>)")
    parser.add_argument("--timeout", type=float, default=DEFAULT_TIMEOUT,
                        help=f"seconds a program may run (default {DEFAULT_TIMEOUT})")
    args = parser.parse_args()

    source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    bench_dir = os.path.join(os.path.abspath(args.build), "bench")
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    env.setdefault("QUAVER_SOURCE_DIR", source)
    env.setdefault("QUAVER_BINARY_DIR", os.path.abspath(args.build))

    programs = sorted(name for name in os.listdir(bench_dir)
                      if name.startswith("bench_") and os.access(os.path.join(bench_dir, name),
                                                                 os.X_OK)) \
        if os.path.isdir(bench_dir) else []
    if args.only:
        programs = [p for p in programs if p in args.only]

    results = {}
    failed = {}
    for program in programs:
        found, code = run_program(os.path.join(bench_dir, program), env, args.timeout)
        for fields in found:
            results[fields.get("name", program)] = fields
        if code != 0:
            failed[program] = code

    rows = []
    known = set()
    for name, label, program in ROWS:
        known.add(name)
        rows.append((name, label, program))
    for name in results:
        if name not in known:
            rows.append((name, name, "?"))

    header = ("Measure", "Value", "Baseline", "Ratio (min-max)", "Rounds", "Target", "Met")
    table = []
    all_met = True
    for name, label, program in rows:
        fields = results.get(name)
        if fields is None:
            if args.only and program not in programs:
                table.append((label, "not run", "", "", "", "", "-"))
                continue
            all_met = False
            if program not in programs:
                status = "not available yet"
            elif failed.get(program) == TIMED_OUT:
                status = "failed (timed out)"
            else:
                status = f"failed (exit {failed.get(program, 0)})"
            table.append((label, status, "", "", "", "", "NO"))
            continue
        unit = fields.get("unit", "")
        value = format_number(fields.get("value")) + (f" {unit}" if unit else "")
        baseline = fields.get("baseline")
        baseline = format_number(baseline) + (f" {unit}" if unit else "") if baseline else "-"
        ratio = format_number(fields.get("ratio")) if fields.get("ratio") else "-"
        if fields.get("ratio_min") and fields.get("ratio_max"):
            ratio += (f" ({format_number(fields['ratio_min'])}-"
                      f"{format_number(fields['ratio_max'])})")
        rounds = fields.get("rounds", "-")
        target, met = judge(fields)
        has_target = bool(fields.get("target"))
        if program in failed:
            met_text = (TIMED_OUT if failed[program] == TIMED_OUT
                        else f"exit {failed[program]}")
            all_met = False
        elif not has_target and name in known:
            met_text = "NO: no target"
            all_met = False
        elif not has_target:
            met_text = "-"
        elif baseline_lost(fields):
            met_text = "NO: baseline lost"
            all_met = False
        else:
            met_text = {True: "yes", False: "NO", None: "?"}[met]
            if met is not True:
                all_met = False
        table.append((label, value, baseline, ratio, rounds, target, met_text))

    widths = [max(len(str(row[i])) for row in [header] + table) for i in range(len(header))]
    line = "  ".join(h.ljust(w) for h, w in zip(header, widths))
    print(line)
    print("  ".join("-" * w for w in widths))
    for row in table:
        print("  ".join(str(c).ljust(w) for c, w in zip(row, widths)).rstrip())
    if not all_met or failed:
        print("\nSome rows missed their targets or could not be measured.")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
