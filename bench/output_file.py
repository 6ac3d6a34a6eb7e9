#!/usr/bin/env python3
"""What writing the output file costs: two tavrel builds run alternately on
the same inputs, into a new output file (removed before each run) and over
an existing one, with wall time, CPU time (user + system) and peak RSS as
medians, and the room on disk a run took at its peak beside the result's
size.

    python3 bench/output_file.py --tavrel build/tavrel --baseline OTHER/tavrel [--runs 7]
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import bench  # noqa: E402  (the workloads' generators)

CASES = [
    ("identity-100MB", 100, "identity.xsl"),   # streamed, xml method
    ("report-100MB", 100, "report.xsl"),       # whole tree, html method
    ("identity-10MB", 10, "identity.xsl"),
]


def run(argv, cwd, out):
    """(wall, cpu, rss MB, peak bytes used on the output's file system)."""
    folder = os.path.dirname(out)
    start_free = shutil.disk_usage(folder).free
    peak = [0]
    done = threading.Event()

    def watch():
        while not done.wait(0.005):
            peak[0] = max(peak[0], start_free - shutil.disk_usage(folder).free)

    watcher = threading.Thread(target=watch)
    watcher.start()
    result = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M"] + argv, cwd=cwd,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    done.set()
    watcher.join()
    if result.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(argv), result.stderr))
    wall, user, system, rss = result.stderr.split()[-4:]
    return float(wall), float(user) + float(system), int(rss) / 1024, peak[0]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tavrel", required=True)
    parser.add_argument("--baseline", required=True)
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    tools = {"tavrel": os.path.abspath(args.tavrel), "baseline": os.path.abspath(args.baseline)}
    rng = random.Random(1)
    with tempfile.TemporaryDirectory() as work:
        print("| workload | output file | build | wall s | CPU s | RSS MB | peak disk MB | result MB |")
        print("|---|---|---|---|---|---|---|---|")
        for name, size, sheet in CASES:
            source = os.path.join(work, "%d.xml" % size)
            if not os.path.exists(source):
                bench.orders(source, size * bench.MB)
            for existing in (False, True):
                rows = {tool: [] for tool in tools}
                for _ in range(args.runs + 1):  # the first round warms up
                    for tool in rng.sample(list(tools), len(tools)):
                        out = os.path.join(work, tool + ".out")
                        if not existing and os.path.exists(out):
                            os.remove(out)
                        rows[tool].append(run([tools[tool], source, os.path.join(HERE, sheet), out], work, out))
                for tool in tools:
                    measured = rows[tool][1:]
                    medians = [statistics.median(m[i] for m in measured) for i in range(4)]
                    result = os.path.getsize(os.path.join(work, tool + ".out")) / bench.MB
                    print("| %s | %s | %s | %.3f | %.3f | %.0f | %.0f | %.0f |" % (
                        name, "existing" if existing else "new", tool, medians[0], medians[1], medians[2],
                        medians[3] / bench.MB, result), flush=True)


if __name__ == "__main__":
    main()
