#!/usr/bin/env python3
"""Runs the XSLTMark cases (libxslt's tests/XSLTMark and its dbsql queries) on tavrel, xsltproc and Saxon-HE.

Each case's input is made in a temporary folder at a size where xsltproc
takes about half a second (the SCALES table below), and, unless told
otherwise, at twice that size too. The tools run alternately, in a random
order each round, after one warm-up round; a trivial transformation on Saxon
runs in the same rounds, so that its start-up can be taken off its times.
Printed per case: the median wall and CPU (user and system) time of each
tool, tavrel's time over xsltproc's (the median of the rounds' ratios),
Saxon's start-up and its time less the start-up, and whether the outputs
agree: tavrel's must be xsltproc's byte for byte ("label" where only the
encoding label differs, as tavrel names the locale's set; DIFF otherwise), Saxon's
is compared loosely, since it serializes differently. Then the geometric
mean of tavrel/xsltproc, the cases where tavrel is slower than xsltproc or
than Saxon less its start-up, and, with both sizes, the cases whose time
grows more than 2.5 times from one to the other.

    bench/xsltmark.py [--runs N] [--only CASE[,CASE...]] [--tavrel PATH]
                      [--sizes scale|double|both] [--search] [--json FILE]
    bench/xsltmark.py --dbgen ROWS        # the table dbgen.pl writes
    bench/xsltmark.py --make-input CASE [--scale N] > in.xml   # to profile it

--search times xsltproc alone to choose each case's size again and prints
the table to paste into SCALES.
"""
import argparse
import json
import math
import os
import random
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CASES_DIR = os.path.join(HERE, "xsltmark")
SAXON = "/usr/share/java/Saxon-HE.jar"
TARGET = 0.5  # seconds of xsltproc a case's input is sized for

# case: stylesheet, input. An input is ("db", None), the rows table dbgen.pl
# writes; ("repeat", FILE), FILE with its root element's children repeated;
# ("wrap", FILE), copies of FILE's root element in a <wrap> element, where the
# root holds one number, the size of a problem that a template matching it
# by name solves (the tower's height, the board's size), or one text that a
# template recurses over word by word (the Gettysburg address: its text
# repeated would pass the template depth limit); or ("value", FILE),
# FILE with that number itself scaled, where the stylesheet reads it from
# the root (bottles of beer).
CASES = {
    "alphabetize": ("alphabetize.xsl", ("db", None)),
    "attsets": ("attsets.xsl", ("repeat", "chart.xml")),
    "avts": ("avts.xsl", ("db", None)),
    "axis": ("axis.xsl", ("repeat", "axis.xml")),
    "backwards": ("backwards.xsl", ("repeat", "game.xml")),
    "bottles": ("bottles.xsl", ("value", "bottles.xml")),
    "breadth": ("find.xsl", ("repeat", "breadth.xml")),
    "brutal": ("brutal.xsl", ("repeat", "brutal.xml")),
    "chart": ("chart.xsl", ("repeat", "chart.xml")),
    "creation": ("creation.xsl", ("db", None)),
    "current": ("current.xsl", ("repeat", "current.xml")),
    "dbonerow": ("dbonerow.xsl", ("db", None)),
    "dbtail": ("dbtail.xsl", ("db", None)),
    "decoy": ("decoy.xsl", ("db", None)),
    "depth": ("find.xsl", ("repeat", "depth.xml")),
    "encrypt": ("encrypt.xsl", ("db", None)),
    "functions": ("functions.xsl", ("db", None)),
    "game": ("game.xsl", ("repeat", "game.xml")),
    "html": ("html.xsl", ("repeat", "html.xml")),
    "identity": ("identity.xsl", ("db", None)),
    "inventory": ("inventory.xsl", ("repeat", "inventory.xml")),
    "metric": ("metric.xsl", ("repeat", "metric.xml")),
    "number": ("number.xsl", ("repeat", "number.xml")),
    "oddtemplate": ("oddtemplate.xsl", ("repeat", "oddtemplate.xml")),
    "patterns": ("patterns.xsl", ("db", None)),
    "prettyprint": ("prettyprint.xsl", ("db", None)),
    "priority": ("priority.xsl", ("repeat", "priority.xml")),
    "products": ("products.xsl", ("repeat", "products.xml")),
    "queens": ("queens.xsl", ("wrap", "queens.xml")),
    "reverser": ("reverser.xsl", ("wrap", "gettysburg.xml")),
    "stringsort": ("stringsort.xsl", ("db", None)),
    "summarize": ("summarize.xsl", ("repeat", "queens.xsl")),
    "total": ("total.xsl", ("repeat", "chart.xml")),
    "tower": ("tower.xsl", ("wrap", "tower.xml")),
    "trend": ("trend.xsl", ("repeat", "trend.xml")),
    "union": ("union.xsl", ("repeat", "union.xml")),
    "xpath": ("xpath.xsl", ("repeat", "xpath.xml")),
    "xslbench1": ("xslbench1.xsl", ("repeat", "xslbench1.xml")),
    "xslbench2": ("xslbench2.xsl", ("repeat", "xslbenchdream.xml")),
    "xslbench3": ("xslbench3.xsl", ("repeat", "xslbenchdream.xml")),
}
CASES.update({"dbsql%d" % n: ("dbsql%d.xsl" % n, ("db", None)) for n in (10, 50, 100, 250, 500, 750, 1000, 2000)})

# The size (rows, repeats or value) at which xsltproc took about half a
# second on a 15-core machine; --search measures them again.
SCALES = {
    "alphabetize": 8271,
    "attsets": 2343,
    "avts": 35686,
    "axis": 418,
    "backwards": 2582,
    "bottles": 700,
    "breadth": 1242,
    "brutal": 2323,
    "chart": 1252,
    "creation": 14118,
    "current": 161,
    "dbonerow": 58625,
    "dbsql10": 25600,
    "dbsql100": 10575,
    "dbsql1000": 2695,
    "dbsql2000": 1568,
    "dbsql250": 6275,
    "dbsql50": 17195,
    "dbsql500": 4475,
    "dbsql750": 3111,
    "dbtail": 1400,
    "decoy": 3843,
    "depth": 1100,
    "encrypt": 7598,
    "functions": 2021,
    "game": 3500,
    "html": 14829,
    "identity": 27717,
    "inventory": 1872,
    "metric": 5697,
    "number": 4542,
    "oddtemplate": 894,
    "patterns": 20871,
    "prettyprint": 3562,
    "priority": 7026,
    "products": 69,
    "queens": 53,
    "reverser": 763,
    "stringsort": 21919,
    "summarize": 1386,
    "total": 5936,
    "tower": 33,
    "trend": 13,
    "union": 4303,
    "xpath": 365,
    "xslbench1": 14857,
    "xslbench2": 59,
    "xslbench3": 131,
}

# Where the search starts: the size the case has in libxslt's tests.
START = {"identity": 1000, "stringsort": 1000, "dbonerow": 10000}
# Sizes the search leaves alone. bottles recurses once a bottle and dbtail
# once a row, and past some 1,500 bottles or 3,000 rows xsltproc stops at its
# template depth limit: they stay far under half a second, at a size whose
# double still runs.
FIXED = {"bottles": 700, "dbtail": 1400}

FIRSTNAMES = ["Al", "Bob", "Charles", "David", "Egon", "Farbood", "George", "Hank", "Inki", "James"]
LASTNAMES = ["Aranow", "Barker", "Corsetti", "Dershowitz", "Engleman", "Franklin", "Grice", "Haverford",
             "Ilvedson", "Jones"]
STATES = ["AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "FL", "GA", "HI", "ID", "IL", "IN", "IA", "KS", "KY",
          "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO", "MT", "NE", "NV", "NH", "NJ", "NM", "NY", "NC", "ND",
          "OH", "OK", "OR", "PA", "RI", "SC", "SD", "TN", "TX", "UT", "VT", "VA", "WA", "WV", "WI", "WY"]


def dbgen(rows):
    """dbgen.pl's table of `rows` rows, byte for byte (Perl's / is a float
    division there, which % and %d then truncate)."""
    parts = ['<?xml version="1.0"?>\n\n<table>\n']
    for i in range(rows):
        parts.append("  <row>\n    <id>%04d</id>\n    <firstname>%s</firstname>\n    <lastname>%s</lastname>\n"
                     "    <street>%d Any St.</street>\n    <city>Anytown</city>\n    <state>%s</state>\n"
                     "    <zip>%d</zip>\n  </row>\n"
                     % (i, FIRSTNAMES[i % 10], LASTNAMES[i // 10 % 10], i % 100 + 1, STATES[i // 100 % 50],
                        22000 + i // 5000))
    parts.append("</table>\n")
    return "".join(parts)


PROLOG = re.compile(r"\s*(?:<\?.*?\?>|<!--.*?-->|<!DOCTYPE[^\[>]*(?:\[.*?\])?\s*>)", re.S)


def prolog_of(head):
    """What comes before the root element in `head`."""
    at = 0
    while True:
        match = PROLOG.match(head, at)
        if not match:
            return head[:at]
        at = match.end()


def split_root(text):
    """The text before the root element's content, the content, and the text after it."""
    at = 0
    while True:
        match = PROLOG.match(text, at)
        if not match:
            break
        at = match.end()
    start = re.compile(r"\s*<([^\s/>]+)[^>]*>").match(text, at)
    end = text.rindex("</" + start.group(1))
    return text[:start.end()], text[start.end():end], text[end:]


def make_input(case, scale):
    kind, source = CASES[case][1]
    if kind == "db":
        return dbgen(scale)
    with open(os.path.join(CASES_DIR, source), encoding="utf-8") as f:
        head, content, tail = split_root(f.read())
    if kind == "repeat":
        return head + content * scale + tail
    if kind == "wrap":
        root = head[len(prolog_of(head)):].strip() + content + tail.strip()
        return prolog_of(head) + "<wrap>\n" + (root + "\n") * scale + "</wrap>\n"
    return head + str(scale) + tail


def start_scale(case):
    kind, source = CASES[case][1]
    if kind == "db":
        return START.get(case, 100)
    if kind == "value" and case in FIXED:
        return FIXED[case]
    if kind == "value":
        with open(os.path.join(CASES_DIR, source), encoding="utf-8") as f:
            return int(split_root(f.read())[1])
    return 1


def doubled(case, scale):
    return scale * 2


def commands(tavrel):
    return {
        "tavrel": lambda xml, xsl, out: [tavrel, xml, xsl, out],
        "xsltproc": lambda xml, xsl, out: ["xsltproc", "--nonet", "-o", out, xsl, xml],
        "saxon": lambda xml, xsl, out: ["java", "-cp", SAXON, "net.sf.saxon.Transform",
                                        "-s:" + xml, "-xsl:" + xsl, "-o:" + out],
    }


ENV = dict(os.environ, LC_ALL="C.UTF-8")


def measure(argv, cwd, limit=60):
    """Wall and CPU seconds (user and system, of the tool and what it waited
    for) of one run, or None and the message when it failed or ran past
    `limit` seconds."""
    with tempfile.TemporaryFile() as errors:
        start = time.perf_counter()
        process = subprocess.Popen(argv, cwd=cwd, env=ENV, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=errors, start_new_session=True)
        deadline = start + limit
        try:
            while True:
                pid, status, usage = os.wait4(process.pid, os.WNOHANG)
                if pid:
                    break
                if time.perf_counter() > deadline:
                    os.killpg(process.pid, signal.SIGKILL)
                    os.wait4(process.pid, 0)
                    return None, "over %g s" % limit
                time.sleep(0.002)
        except BaseException:
            # The run is in a session of its own: stop it with the bench.
            os.killpg(process.pid, signal.SIGKILL)
            raise
        seconds = time.perf_counter() - start
        process.returncode = os.waitstatus_to_exitcode(status)
        errors.seek(0)
        error = errors.read().decode(errors="replace")
    if process.returncode != 0:
        return None, error.strip().splitlines()[-1] if error.strip() else "exit %d" % process.returncode
    return (seconds, usage.ru_utime + usage.ru_stime), error


def unlabelled(data):
    """The output less its encoding label: tavrel names the locale's set
    (UTF-8 here) in the declaration and the HTML <meta> by that name, where
    xsltproc repeats the stylesheet's spelling (utf-8) or writes none."""
    head, rest = data[:4096], data[4096:]
    head = re.sub(rb'^(<\?xml[^>]*?) encoding="[^"]*"', rb"\1", head)
    head = re.sub(rb"(<meta[^>]*charset=)[A-Za-z0-9_.:-]+", rb"\1LABEL", head, flags=re.I)
    return head + rest


def loose(data):
    """Saxon's output and xsltproc's side by side: the same elements, attributes
    and non-blank text, whatever the declaration, quoting and empty tags."""
    text = data.decode("utf-8", errors="replace")
    text = re.sub(r"^\s*<\?xml[^>]*\?>", "", text)
    try:
        return ET.canonicalize("<r>" + text + "</r>", strip_text=True)
    except ET.ParseError:
        # HTML or text: compare what is left of it without the markup's spelling.
        text = re.sub(r"<meta[^>]*>", "", text, flags=re.I)
        text = re.sub(r"<[^>]*>", " ", text)
        return " ".join(text.split())


def search(case, tools, work):
    """The size at which xsltproc takes about TARGET seconds (the best of two runs)."""
    sheet = os.path.join(CASES_DIR, CASES[case][0])
    source = os.path.join(work, "in.xml")
    tried = {}

    def seconds(scale):
        if scale not in tried:
            with open(source, "w", encoding="utf-8") as f:
                f.write(make_input(case, scale))
            best = None
            for _ in range(2):
                result, error = measure(tools["xsltproc"](source, sheet, os.path.join(work, "out")), work, 20)
                if result is None:
                    tried[scale] = None
                    print("  %s at %d: %s" % (case, scale, error), file=sys.stderr)
                    return None
                best = result[0] if best is None else min(best, result[0])
            tried[scale] = best
            print("  %s at %d: %.3f s" % (case, scale, best), file=sys.stderr, flush=True)
        return tried[scale]

    scale = start_scale(case)
    if case in FIXED:
        return FIXED[case]
    # Secant steps on log time over log size: the cost of a case may grow
    # faster than its input, and each step learns by how much.
    last = None
    for _ in range(8):
        t = seconds(scale)
        if t is None:
            # Too large for xsltproc (a recursion limit, say): back off.
            scale = max(1, scale * 2 // 3)
            continue
        if abs(t - TARGET) < 0.1 * TARGET:
            break
        power = 1.0
        if last and last[0] != scale and t > 0.05 and last[1] > 0.05:
            power = min(3.0, max(0.5, math.log(t / last[1]) / math.log(scale / last[0])))
        factor = min(16.0, max(1 / 8, (TARGET / max(t, 0.005)) ** (1 / power)))
        last = (scale, t)
        new = max(1, round(scale * factor))
        if new == scale:
            break
        scale = new
    fits = [s for s in tried if tried[s] is not None]
    return min(fits, key=lambda s: abs(math.log(tried[s] / TARGET)))


def run_case(case, scale, tools, work, runs, rng):
    """Times every tool on the case at `scale`; returns the row's numbers."""
    sheet = os.path.join(CASES_DIR, CASES[case][0])
    source = os.path.join(work, "%s-%d.xml" % (case, scale))
    with open(source, "w", encoding="utf-8") as f:
        f.write(make_input(case, scale))
    trivial_xml, trivial_xsl = os.path.join(work, "trivial.xml"), os.path.join(work, "trivial.xsl")
    argv = {tool: make(source, sheet, os.path.join(work, tool + ".out")) for tool, make in tools.items()}
    if "saxon" in tools:
        argv["startup"] = tools["saxon"](trivial_xml, trivial_xsl, os.path.join(work, "startup.out"))
    for tool in argv:
        path = os.path.join(work, tool + ".out")
        if os.path.exists(path):
            os.remove(path)
    wall = {tool: [] for tool in argv}
    cpu = {tool: [] for tool in argv}
    failed = {}
    for run in range(runs + 1):
        for tool in rng.sample(sorted(argv), len(argv)):
            if tool in failed:
                continue
            result, error = measure(argv[tool], work)
            if result is None:
                failed[tool] = error
            elif run > 0:
                wall[tool].append(result[0])
                cpu[tool].append(result[1])
    row = {"case": case, "scale": scale, "mb": os.path.getsize(source) / 1e6, "failed": failed, "ran": sorted(argv)}
    for tool in argv:
        if tool not in failed:
            row[tool] = (statistics.median(wall[tool]), statistics.median(cpu[tool]))
    if "tavrel" not in failed and "xsltproc" not in failed:
        row["ratio"] = statistics.median(a / b for a, b in zip(wall["tavrel"], wall["xsltproc"]))
        with open(os.path.join(work, "tavrel.out"), "rb") as ours, \
             open(os.path.join(work, "xsltproc.out"), "rb") as theirs:
            ours, theirs = ours.read(), theirs.read()
        row["out"] = ("same" if ours == theirs else "label" if unlabelled(ours) == unlabelled(theirs)
                      else "DIFF")
        if row["out"] == "DIFF":
            os.makedirs(os.path.join(work, "diffs"), exist_ok=True)
            for name, data in (("tavrel", ours), ("xsltproc", theirs)):
                with open(os.path.join(work, "diffs", "%s-%d.%s" % (case, scale, name)), "wb") as f:
                    f.write(data)
        if "saxon" in row and "startup" in row:
            row["saxon_net"] = statistics.median(a - b for a, b in zip(wall["saxon"], wall["startup"]))
            with open(os.path.join(work, "saxon.out"), "rb") as f:
                row["saxon_out"] = "same" if loose(f.read()) == loose(theirs) else "differs"
    os.remove(source)
    return row


def cell(pair, ran=True):
    return "%.3f / %.3f" % pair if pair else "failed" if ran else "-"


def flags(row):
    marks = []
    if row.get("ratio", 0) > 1:
        marks.append("slower than xsltproc")
    if "saxon_net" in row and "tavrel" in row and row["tavrel"][0] > row["saxon_net"]:
        marks.append("slower than Saxon less start-up")
    if row.get("out") == "DIFF":
        marks.append("DIFF")
    for tool, error in row["failed"].items():
        marks.append("%s failed: %s" % (tool, error[:60]))
    return marks


def print_table(title, rows):
    print("\n### %s\n" % title)
    print("| case | size | MB | tavrel wall / CPU s | xsltproc wall / CPU s | tavrel/xsltproc | Saxon wall / CPU s "
          "| Saxon start-up s | Saxon less start-up s | output | flags |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---|---|")
    for row in rows:
        print("| %s | %d | %.2f | %s | %s | %s | %s | %s | %s | %s | %s |" % (
            row["case"], row["scale"], row["mb"], cell(row.get("tavrel")), cell(row.get("xsltproc")),
            "%.2f" % row["ratio"] if "ratio" in row else "-", cell(row.get("saxon"), "saxon" in row["ran"]),
            "%.3f" % row["startup"][0] if "startup" in row else "-",
            "%.3f" % row["saxon_net"] if "saxon_net" in row else "-",
            row.get("out", "-") + (", Saxon " + row["saxon_out"] if "saxon_out" in row else ""),
            "; ".join(flags(row))))
    ratios = [row["ratio"] for row in rows if "ratio" in row]
    if ratios:
        print("\ngeometric mean of tavrel/xsltproc over %d cases: %.3f" % (
            len(ratios), math.exp(statistics.fmean(math.log(r) for r in ratios))))
    for what in ("slower than xsltproc", "slower than Saxon less start-up", "DIFF"):
        names = [row["case"] for row in rows if what in flags(row)]
        print("%s: %s" % (what, ", ".join(names) or "none"))


def print_growth(rows, doubles):
    print("\n### Time at twice the size over time at the size (> 2.5 marked)\n")
    print("| case | sizes | tavrel | xsltproc | Saxon less start-up |")
    print("|---|---|---:|---:|---:|")
    fast = {"tavrel": [], "xsltproc": [], "saxon": []}
    for one, two in zip(rows, doubles):
        cells = []
        for tool in ("tavrel", "xsltproc", "saxon"):
            if tool == "saxon":
                a, b = one.get("saxon_net"), two.get("saxon_net")
            else:
                a, b = one.get(tool, (None,))[0], two.get(tool, (None,))[0]
            if a is None or b is None or a <= 0:
                cells.append("-")
                continue
            growth = b / a
            if growth > 2.5:
                fast[tool].append(one["case"])
            cells.append(("**%.2f**" if growth > 2.5 else "%.2f") % growth)
        print("| %s | %d → %d | %s |" % (one["case"], one["scale"], two["scale"], " | ".join(cells)))
    for tool, names in fast.items():
        print("grows more than 2.5 times, %s: %s" % (tool, ", ".join(names) or "none"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5, help="measured rounds per case (default 5)")
    parser.add_argument("--only", help="cases to run, comma-separated")
    parser.add_argument("--tavrel", default=os.path.join(ROOT, "build", "tavrel"))
    parser.add_argument("--sizes", choices=["scale", "double", "both"], default="both")
    parser.add_argument("--double", action="store_const", dest="sizes", const="double",
                        help="run at twice the size only (same as --sizes double)")
    parser.add_argument("--no-saxon", action="store_true", help="leave Saxon out")
    parser.add_argument("--search", action="store_true", help="choose the sizes again and print them")
    parser.add_argument("--json", help="write the rows here too")
    parser.add_argument("--keep-diffs", help="copy the outputs of DIFF cases into this folder")
    parser.add_argument("--seed", type=int, default=1, help="of the random order (default 1)")
    parser.add_argument("--dbgen", type=int, metavar="ROWS", help="print dbgen.pl's table of ROWS rows and stop")
    parser.add_argument("--make-input", metavar="CASE", help="print CASE's input and stop")
    parser.add_argument("--scale", type=int, help="with --make-input, the size (default: SCALES')")
    args = parser.parse_args()
    if args.make_input:
        sys.stdout.write(make_input(args.make_input, args.scale or SCALES[args.make_input]))
        return
    if args.dbgen is not None:
        sys.stdout.write(dbgen(args.dbgen))
        return

    tavrel = os.path.abspath(args.tavrel)
    tools = commands(tavrel)
    if args.no_saxon or not os.path.exists(SAXON):
        del tools["saxon"]
    if not os.access(tavrel, os.X_OK):
        sys.exit("xsltmark: no tavrel at %s" % tavrel)
    cases = sorted(CASES)
    if args.only:
        cases = args.only.split(",")
        unknown = [c for c in cases if c not in CASES]
        if unknown:
            sys.exit("xsltmark: no case %s" % ", ".join(unknown))
    with tempfile.TemporaryDirectory(prefix="tavrel-xsltmark-") as work:
        if args.search:
            found = {}
            for case in cases:
                found[case] = search(case, tools, work)
            print("SCALES = {")
            for case in sorted(found):
                print('    "%s": %d,' % (case, found[case]))
            print("}")
            return
        with open(os.path.join(work, "trivial.xml"), "w") as f:
            f.write("<a/>\n")
        with open(os.path.join(work, "trivial.xsl"), "w") as f:
            f.write('<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">'
                    '<xsl:template match="/"><b/></xsl:template></xsl:stylesheet>\n')
        missing = [c for c in cases if c not in SCALES]
        if missing:
            sys.exit("xsltmark: no size for %s: run with --search" % ", ".join(missing))
        print("tools: %s; LC_ALL=C.UTF-8; %d rounds after a warm-up; %d cores"
              % (", ".join(tools), args.runs, os.cpu_count()), flush=True)
        rng = random.Random(args.seed)
        results = {"scale": [], "double": []}
        for case in cases:
            for size in ("scale", "double"):
                if args.sizes not in (size, "both"):
                    continue
                scale = SCALES[case] if size == "scale" else doubled(case, SCALES[case])
                row = run_case(case, scale, tools, work, args.runs, rng)
                results[size].append(row)
                print("%-12s %-6s %7d  tavrel %s  xsltproc %s  ratio %s  saxon %s  net %s  %s  %s" % (
                    case, size, scale, cell(row.get("tavrel")), cell(row.get("xsltproc")),
                    "%.2f" % row["ratio"] if "ratio" in row else "-", cell(row.get("saxon"), "saxon" in row["ran"]),
                    "%.3f" % row["saxon_net"] if "saxon_net" in row else "-", row.get("out", "-"),
                    "; ".join(flags(row))), flush=True)
        if args.keep_diffs and os.path.isdir(os.path.join(work, "diffs")):
            os.makedirs(args.keep_diffs, exist_ok=True)
            for name in os.listdir(os.path.join(work, "diffs")):
                os.replace(os.path.join(work, "diffs", name), os.path.join(args.keep_diffs, name))
    if results["scale"]:
        print_table("At the size where xsltproc takes about %g s" % TARGET, results["scale"])
    if results["double"]:
        print_table("At twice the size", results["double"])
    if results["scale"] and results["double"]:
        print_growth(results["scale"], results["double"])
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
