#!/usr/bin/env python3
"""Benchmarks tavrel against xsltproc, Xalan-C and Saxon-HE (and xmllint, the floor of a copy).

Generates its workloads deterministically into a temporary folder, runs every
installed tool on the same inputs, alternately, after a warm-up run, and
prints per workload the median wall time, CPU time (user and system) and
peak RSS of each tool and tavrel's ratios to xsltproc (median of paired
runs, with their range). A build workload runs many short runs, some at a
time, as make -j does; its times are the whole build's. It
checks that tavrel's output is xsltproc's, apart from the encoding label and
character references, on every workload.

    bench/bench.py [--runs N] [--only NAME[,NAME...]] [--tools T[,T...]]
                   [--tavrel PATH] [--baseline PATH] [--data FILE]
                   [--scaling [--limit SECONDS]]

With --scaling it runs instead the idioms whose cost libxslt lets grow with
the square of the input (grouping, numbering, sorting), each at 1x, 4x and
16x its size; a tool that takes longer than the limit at one size is
stopped and not run at the larger ones.

With --baseline, another tavrel build (say, the one before a change) runs
right after each pair too, and its ratios to tavrel are printed: tavrel's
median and minimum time and median CPU time over the baseline's, median RSS
over median RSS.
"""
import argparse
import concurrent.futures
import os
import random
import re
import signal
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SAXON = "/usr/share/java/Saxon-HE.jar"
DOCBOOK = "/usr/share/xml/docbook/stylesheet/docbook-xsl/html/docbook.xsl"
MANPAGES = "/usr/share/xml/docbook/stylesheet/docbook-xsl/manpages/docbook.xsl"
MB = 1024 * 1024


def orders(path, size):
    """An order list of about `size` bytes, the same every time."""
    rng = random.Random(size)
    regions = ["North", "South", "East", "West", "Central"]
    items = ["Bolts", "Nuts", "Hinges", "Screws", "Brackets", "Washers", "Rivets", "Pins"]
    with open(path, "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n<orders>\n')
        written, n = 0, 0
        while written < size:
            n += 1
            lines = "".join(
                '<line item="%s" qty="%d" price="%.2f"/>'
                % (rng.choice(items), rng.randint(1, 500), rng.random() * 10)
                for _ in range(rng.randint(1, 4)))
            order = ('  <order id="%d" customer="Customer %d" region="%s"><note>Deliver to gate %d, '
                     "ask for \u00c9mile \u2013 \u00a7%d.</note>%s</order>\n"
                     % (n, rng.randint(1, 5000), rng.choice(regions), rng.randint(1, 40), n % 97, lines))
            out.write(order)
            written += len(order.encode())
        out.write("</orders>\n")


def book(path, chapters):
    """A DocBook book with sections, lists, tables and cross references."""
    rng = random.Random(chapters)
    words = "the tool loads a document and a stylesheet applies it writes text caf\u00e9 \u20ac".split()
    with open(path, "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n<book lang="en"><bookinfo><title>Bench Book'
                  "</title></bookinfo>\n")
        for c in range(chapters):
            out.write('<chapter id="c%d"><title>Chapter %d</title>\n' % (c, c))
            for s in range(5):
                out.write("<section><title>Section %d.%d</title>" % (c, s))
                for _ in range(4):
                    text = " ".join(rng.choice(words) for _ in range(40))
                    out.write("<para>%s <emphasis>%s</emphasis> see <xref linkend=\"c%d\"/>.</para>"
                              % (text, rng.choice(words), rng.randrange(chapters)))
                out.write("<itemizedlist>%s</itemizedlist>" % "".join(
                    "<listitem><para>%s</para></listitem>" % rng.choice(words) for _ in range(5)))
                out.write('<table frame="all"><title>T%d.%d</title><tgroup cols="2"><tbody>%s</tbody>'
                          "</tgroup></table></section>\n" % (c, s, "".join(
                              "<row><entry>%d</entry><entry>%s</entry></row>" % (i, rng.choice(words))
                              for i in range(6))))
            out.write("</chapter>\n")
        out.write("</book>\n")


def article(path, sections):
    """A short DocBook article, the size of a project's how-to."""
    rng = random.Random(sections)
    words = "the tool loads a document and a stylesheet applies it writes text caf\u00e9 \u20ac".split()
    with open(path, "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n<article lang="en"><articleinfo><title>Bench '
                  "Article</title><author><firstname>Ann</firstname><surname>Smith</surname></author>"
                  "</articleinfo>\n")
        for s in range(sections):
            out.write('<section id="s%d"><title>Section %d</title>' % (s, s))
            for _ in range(3):
                text = " ".join(rng.choice(words) for _ in range(30))
                out.write("<para>%s <command>%s</command> see <xref linkend=\"s%d\"/>.</para>\n"
                          % (text, rng.choice(words), rng.randrange(sections)))
            out.write("<programlisting>tavrel in.xml style.xsl out.html</programlisting></section>\n")
        out.write("</article>\n")


def manpage(path, options):
    """A DocBook reference entry that manpages/docbook.xsl makes into bench.1."""
    rng = random.Random(options)
    words = "reads writes the file a stylesheet each option quietly caf\u00e9".split()
    with open(path, "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n<refentry id="bench"><refmeta>'
                  "<refentrytitle>bench</refentrytitle><manvolnum>1</manvolnum>"
                  '<refmiscinfo class="source">bench</refmiscinfo></refmeta>'
                  "<refnamediv><refname>bench</refname><refpurpose>measure a tool</refpurpose></refnamediv>"
                  "<refsynopsisdiv><cmdsynopsis><command>bench</command>"
                  '<arg choice="opt"><option>-v</option></arg></cmdsynopsis></refsynopsisdiv>\n'
                  "<refsect1><title>Options</title><variablelist>\n")
        for n in range(options):
            out.write("<varlistentry><term><option>--opt%d</option></term><listitem><para>%s</para>"
                      "</listitem></varlistentry>\n" % (n, " ".join(rng.choice(words) for _ in range(20))))
        out.write("</variablelist></refsect1></refentry>\n")


def order_list(path, count, countries):
    """`count` orders over 5 regions and `countries` countries, the same every time."""
    rng = random.Random(count * 1000 + countries)
    with open(path, "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n<orders>\n')
        for n in range(count):
            out.write('<order region="R%d" country="C%02d" customer="Customer %d"><total>%.2f</total></order>\n'
                      % (rng.randrange(5), rng.randrange(countries), rng.randrange(5000),
                         rng.randrange(100000) / 100))
        out.write("</orders>\n")


# idiom, stylesheet, countries, order counts at 1x, 4x and 16x
SCALING = [
    ("grouping-5-regions", "group-regions.xsl", 5, [8000, 32000, 128000]),
    ("grouping-50-countries", "group-countries.xsl", 50, [32000, 128000, 512000]),
    ("numbering", "number.xsl", 5, [6000, 24000, 96000]),
    ("sorting", "sort.xsl", 5, [50000, 200000, 800000]),
]

# name, input maker, stylesheet, input size for the plot (MB) or None, and the
# file compared when it is not the output file (a further document)
WORKLOADS = [
    ("startup-1KB", lambda p: orders(p, 1024), "identity.xsl", 0.001),
    ("identity-1MB", lambda p: orders(p, MB), "identity.xsl", 1),
    ("identity-10MB", lambda p: orders(p, 10 * MB), "identity.xsl", 10),
    ("identity-30MB", lambda p: orders(p, 30 * MB), "identity.xsl", 30),
    ("identity-100MB", lambda p: orders(p, 100 * MB), "identity.xsl", 100),
    ("report-10MB", lambda p: orders(p, 10 * MB), "report.xsl", None),
    ("report-100MB", lambda p: orders(p, 100 * MB), "report.xsl", None),
    ("report-lookup-10MB", lambda p: orders(p, 10 * MB), "report-lookup.xsl", None),
    ("report-lookup-100MB", lambda p: orders(p, 100 * MB), "report-lookup.xsl", None),
    ("docbook-book", lambda p: book(p, 60), DOCBOOK, None),
    ("docbook-article", lambda p: article(p, 4), DOCBOOK, None),
    ("manpage", lambda p: manpage(p, 8), MANPAGES, None, "bench.1"),
    ("matching-10MB", lambda p: orders(p, 10 * MB), "matching.xsl", None),
    ("strings-10MB", lambda p: orders(p, 10 * MB), "strings.xsl", None),
]

# Builds of many short runs, each in a folder of its own, some at a time, as
# make -j runs them: name, documents, runs at a time, maker of the n-th
# document, stylesheet, the file compared.
BUILDS = [
    ("manpages-150x15", 150, 15, lambda p, n: manpage(p, 4 + n % 9), MANPAGES, "bench.1"),
]


def commands(tavrel, baseline=None):
    tools = {
        "tavrel": lambda xml, xsl, out: [tavrel, xml, xsl, out],
        "baseline": lambda xml, xsl, out: [baseline, xml, xsl, out],
        "xsltproc": lambda xml, xsl, out: ["xsltproc", "--nonet", "-o", out, xsl, xml],
        "xalan": lambda xml, xsl, out: ["Xalan", "-o", out, xml, xsl],
        # libxml2 alone, parse and save: the floor of an identity copy.
        "xmllint": lambda xml, xsl, out: ["xmllint", "--nonet", "-o", out, xml],
        "saxon": lambda xml, xsl, out: ["java", "-cp", SAXON, "net.sf.saxon.Transform",
                                        "-s:" + xml, "-xsl:" + xsl, "-o:" + out],
    }
    present = {"tavrel": os.access(tavrel, os.X_OK), "baseline": baseline and os.access(baseline, os.X_OK),
               "xsltproc": shutil.which("xsltproc"),
               "xalan": shutil.which("Xalan"), "xmllint": shutil.which("xmllint"),
               "saxon": shutil.which("java") and os.path.exists(SAXON)}
    return {name: make for name, make in tools.items() if present[name]}


def measure(argv, cwd, limit=None):
    """Wall seconds, peak RSS (KB) and CPU seconds (user and system) of one
    run, or None when it failed or ran past `limit` seconds (then it is
    killed).

    GNU time, a small process, starts the tool and reads its peak RSS: a
    child of this Python process would inherit its RSS in the count. The CPU
    time is what wait4 reports for GNU time and the tool it waited for."""
    report = os.path.join(cwd, "rss")
    with tempfile.TemporaryFile() as errors:
        start = time.perf_counter()
        process = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", report] + argv, cwd=cwd,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=errors, start_new_session=True)
        killed = []

        def kill():
            killed.append(True)
            os.killpg(process.pid, signal.SIGKILL)
        stop = threading.Timer(limit, kill) if limit else None
        if stop:
            stop.start()
        try:
            _, status, usage = os.wait4(process.pid, 0)
        except BaseException:
            # The run is in a session of its own: stop it with the bench.
            os.killpg(process.pid, signal.SIGKILL)
            raise
        finally:
            if stop:
                stop.cancel()
        seconds = time.perf_counter() - start
        process.returncode = os.waitstatus_to_exitcode(status)
        if killed:
            return None, "over %g s" % limit
        errors.seek(0)
        error = errors.read().decode(errors="replace")
    if process.returncode != 0:
        return None, error
    with open(report) as f:
        return (seconds, int(f.read().split()[-1]), usage.ru_utime + usage.ru_stime), error


def measure_build(jobs, workers):
    """Runs `jobs` (argv, folder), `workers` at a time, as make -j does: the
    wall seconds of the whole build, the largest peak RSS (KB) and the CPU
    seconds of all, or None and the first failure's message."""
    start = time.perf_counter()
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        results = list(pool.map(lambda job: measure(*job), jobs))
    seconds = time.perf_counter() - start
    for result, error in results:
        if result is None:
            return None, error
    return (seconds, max(r[1] for r, _ in results), sum(r[2] for r, _ in results)), ""


def readable(data):
    """The text a reader sees: decoded by its label, references resolved, the label left out."""
    head = data[:2048].decode("latin-1")
    label = re.search(r'(?:charset=|encoding=")([A-Za-z0-9_.:-]+)', head)
    charset = label.group(1) if label else "UTF-8"
    text = data.decode(charset)
    text = re.sub(r"&#(x[0-9A-Fa-f]+|[0-9]+);",
                  lambda m: chr(int(m.group(1)[1:], 16) if m.group(1)[0] == "x" else int(m.group(1))), text)
    text = re.sub(r'^(<\?xml[^>]*?) encoding="[^"]*"', r"\1", text)
    return text.replace(charset, "LABEL")


def spread(values):
    return "%.2f-%.2f" % (min(values), max(values)) if values else "-"


def scaling(args, tools, work):
    """Runs the scaling idioms; returns the plot's rows and the mismatches."""
    rng = random.Random(1)
    plot, mismatches = [], []
    print("| idiom | orders | input | " + " | ".join(tools) + " |")
    print("|---" * (len(tools) + 3) + "|")
    for idiom, stylesheet, countries, counts in SCALING:
        if args.only and idiom not in args.only.split(","):
            continue
        sheet = os.path.join(HERE, stylesheet)
        stopped = {}
        for count in counts:
            source = os.path.join(work, "%s-%d.xml" % (idiom, count))
            order_list(source, count, countries)
            cells = {}
            for tool in rng.sample(list(tools), len(tools)):
                if tool in stopped:
                    cells[tool] = stopped[tool]
                    continue
                out = os.path.join(work, "%s.out" % tool)
                times = []
                while len(times) <= args.runs:
                    result, error = measure(tools[tool](source, sheet, out), work, args.limit)
                    if result is None:
                        stopped[tool] = cells[tool] = ("> %g s" % args.limit if error.startswith("over")
                                                       else "failed")
                        break
                    times.append(result[0])
                    # A long run is measured once: its warm-up is the measurement.
                    if result[0] > 10:
                        break
                if tool in stopped:
                    continue
                seconds = statistics.median(times[1:] or times)
                cells[tool] = "%.2f s" % seconds
                plot.append((idiom, count, tool, seconds))
            if "xsltproc" not in stopped:
                with open(os.path.join(work, "tavrel.out"), "rb") as ours, \
                     open(os.path.join(work, "xsltproc.out"), "rb") as theirs:
                    if readable(ours.read()) != readable(theirs.read()):
                        mismatches.append("%s-%d" % (idiom, count))
            print("| %s | %d | %.1f MB | %s |" % (idiom, count, os.path.getsize(source) / MB,
                                                  " | ".join(cells[t] for t in tools)), flush=True)
            os.remove(source)
    return plot, mismatches


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3, help="measured runs per tool (default 3)")
    parser.add_argument("--only", help="workloads to run, comma-separated")
    parser.add_argument("--tools", help="tools to run, comma-separated (tavrel and xsltproc always)")
    parser.add_argument("--tavrel", default=os.path.join(ROOT, "build", "tavrel"))
    parser.add_argument("--baseline", help="another tavrel build to compare with, run beside each pair")
    parser.add_argument("--data", help="write the plot's data (size, tool, seconds, MB) here")
    parser.add_argument("--scaling", action="store_true", help="run the scaling idioms instead")
    parser.add_argument("--limit", type=float, default=60,
                        help="with --scaling, seconds a tool may take (default 60)")
    args = parser.parse_args()

    tools = commands(os.path.abspath(args.tavrel), args.baseline and os.path.abspath(args.baseline))
    if args.baseline and "baseline" not in tools:
        sys.exit("bench: no baseline at %s" % args.baseline)
    if "tavrel" not in tools or "xsltproc" not in tools:
        sys.exit("bench: needs tavrel (%s) and xsltproc" % args.tavrel)
    if args.tools:
        keep = set(args.tools.split(",")) | {"tavrel", "xsltproc", "baseline"}
        tools = {name: make for name, make in tools.items() if name in keep}
    if args.scaling:
        print("tools: %s; %d runs each after a warm-up; %d cores" % (", ".join(tools), args.runs,
                                                                   os.cpu_count()))
        with tempfile.TemporaryDirectory(prefix="tavrel-bench-") as work:
            plot, mismatches = scaling(args, tools, work)
        if args.data:
            with open(args.data, "w") as out:
                out.write("# idiom orders tool seconds\n")
                for idiom, count, tool, seconds in sorted(plot, key=lambda p: (p[0], p[2], p[1])):
                    out.write("%s %d %s %.4f\n" % (idiom, count, tool, seconds))
        if mismatches:
            sys.exit("bench: tavrel's output differs from xsltproc's on: " + ", ".join(mismatches))
        print("\noutputs: tavrel's equal xsltproc's wherever xsltproc finished")
        return
    # Every workload as a build: a single run is a build of one document.
    workloads = [(name, 1, 1, (lambda make: lambda p, n: make(p))(make), stylesheet, size, compared)
                 for name, make, stylesheet, size, *compared in WORKLOADS]
    workloads += [(name, count, workers, make, stylesheet, None, [compared])
                  for name, count, workers, make, stylesheet, compared in BUILDS]
    workloads = [w for w in workloads if not args.only or w[0] in args.only.split(",")]
    print("tools: %s; %d runs each after a warm-up (more for short runs); %d cores"
          % (", ".join(tools), args.runs, os.cpu_count()))

    rows, plot, mismatches = [], [], []
    pair = ("tavrel", "xsltproc")
    rng = random.Random(1)
    with tempfile.TemporaryDirectory(prefix="tavrel-bench-") as work:
        for name, count, workers, make, stylesheet, size, compared in workloads:
            sources = [os.path.join(work, "%s-%d.xml" % (name, n)) for n in range(count)]
            # Each tool writes into a folder of its own per document, further documents too.
            folders = {tool: [os.path.join(work, tool, str(n)) for n in range(count)] for tool in tools}
            for tool_folders in folders.values():
                for folder in tool_folders:
                    os.makedirs(folder, exist_ok=True)
            written = {tool: [os.path.join(folder, compared[0] if compared else name + ".out")
                              for folder in folders[tool]] for tool in tools}
            for n, source in enumerate(sources):
                make(source, n)
            sheet = stylesheet if os.path.isabs(stylesheet) else os.path.join(HERE, stylesheet)
            times = {tool: [] for tool in tools}
            rss = {tool: [] for tool in tools}
            cpu = {tool: [] for tool in tools}
            failed = {}
            runs = args.runs
            run = 0
            while run <= runs:
                # The pair whose ratio is taken runs back to back, in a random order.
                # The baseline comes right after it, where the load is most alike.
                order = rng.sample(["tavrel", "xsltproc"], 2) + sorted(
                    (t for t in tools if t not in pair), key=lambda t: t != "baseline")
                for tool in order:
                    argv = tools[tool]
                    # The extra runs of short workloads are for the pair alone.
                    if tool in failed or (run > args.runs and tool not in pair + ("baseline",)):
                        continue
                    if tool == "xmllint" and stylesheet != "identity.xsl":
                        continue
                    jobs = [(argv(source, sheet, os.path.join(folder, name + ".out")), folder)
                            for source, folder in zip(sources, folders[tool])]
                    result, error = measure_build(jobs, workers) if count > 1 else measure(*jobs[0])
                    if result is None:
                        failed[tool] = error.strip().splitlines()[-1:] or ["failed"]
                    elif run > 0:
                        times[tool].append(result[0])
                        rss[tool].append(result[1])
                        cpu[tool].append(result[2])
                if run == 0 and count == 1 and "xsltproc" not in failed:
                    # Short runs are noisy: repeat them until they add up to a few seconds.
                    seconds = measure(tools["xsltproc"](sources[0], sheet, os.devnull), folders["xsltproc"][0])[0]
                    if seconds and seconds[0] < 0.5:
                        runs = max(runs, min(200, int(3 / seconds[0])))
                run += 1
                if run == 1 and "tavrel" not in failed and "xsltproc" not in failed:
                    for ours_path, theirs_path in zip(written["tavrel"], written["xsltproc"]):
                        with open(ours_path, "rb") as ours, open(theirs_path, "rb") as theirs:
                            if readable(ours.read()) != readable(theirs.read()):
                                mismatches.append(name)
                                break
                    if "baseline" in written and all(os.path.exists(p) for p in written["baseline"]):
                        for ours_path, theirs_path in zip(written["tavrel"], written["baseline"]):
                            with open(ours_path, "rb") as ours, open(theirs_path, "rb") as theirs:
                                if ours.read() != theirs.read():
                                    mismatches.append(name + " (baseline)")
                                    break
            for tool in tools:
                shutil.rmtree(os.path.join(work, tool))
            for source in sources:
                os.remove(source)
            if "tavrel" in failed or "xsltproc" in failed:
                sys.exit("bench: %s failed: %s" % (name, failed))
            time_ratios = [a / b for a, b in zip(times["tavrel"], times["xsltproc"])]
            rss_ratios = [a / b for a, b in zip(rss["tavrel"], rss["xsltproc"])]
            cpu_ratios = [a / b for a, b in zip(cpu["tavrel"], cpu["xsltproc"])]
            cells = []
            for tool in tools:
                if tool in failed:
                    cells.append("failed")
                elif not times[tool]:
                    cells.append("-")
                else:
                    cells.append("%.3fs %.3fs-cpu %dMB" % (statistics.median(times[tool]), statistics.median(cpu[tool]),
                                                           statistics.median(rss[tool]) / 1024))
                    if size is not None:
                        plot.append((size, tool, statistics.median(times[tool]), statistics.median(rss[tool]) / 1024))
            if "baseline" in tools and "baseline" not in failed:
                base = [a / b for a, b in zip(times["tavrel"], times["baseline"])]
                base_cpu = [a / b for a, b in zip(cpu["tavrel"], cpu["baseline"])]
                print("%-16s tavrel/baseline: time %.2f (%s), minimum %.2f, cpu %.2f (%s), rss %.2f" % (
                    name, statistics.median(base), spread(base), min(times["tavrel"]) / min(times["baseline"]),
                    statistics.median(base_cpu), spread(base_cpu),
                    statistics.median(rss["tavrel"]) / statistics.median(rss["baseline"])))
            rows.append((name, cells, statistics.median(time_ratios), spread(time_ratios),
                         statistics.median(cpu_ratios), spread(cpu_ratios),
                         statistics.median(rss_ratios), spread(rss_ratios)))
            print("%-16s %s | time %.2f (%s) cpu %.2f (%s) rss %.2f (%s)" % ((name, "  ".join(cells)) + rows[-1][2:]),
                  flush=True)

    print()
    print("| workload | " + " | ".join(tools) + " | tavrel/xsltproc time | tavrel/xsltproc CPU | tavrel/xsltproc RSS |")
    print("|---" * (len(tools) + 4) + "|")
    for name, cells, tr, ts, cr, cs, rr, rs in rows:
        print("| %s | %s | %.2f (%s) | %.2f (%s) | %.2f (%s) |" % (name, " | ".join(cells), tr, ts, cr, cs, rr, rs))
    if args.data:
        with open(args.data, "w") as out:
            out.write("# size_mb tool seconds rss_mb\n")
            # One tool's points together, so that gnuplot draws each as one line.
            order = list(tools)
            for size, tool, seconds, megabytes in sorted(plot, key=lambda p: (order.index(p[1]), p[0])):
                out.write("%g %s %.4f %.1f\n" % (size, tool, seconds, megabytes))
    if mismatches:
        sys.exit("bench: tavrel's output differs from xsltproc's on: " + ", ".join(mismatches))
    print("\noutputs: tavrel's equal xsltproc's on every workload")


if __name__ == "__main__":
    main()
