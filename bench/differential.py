#!/usr/bin/env python3
"""Runs two tavrel builds on the same documents and stylesheets and requires the same answers.

    bench/differential.py OLD NEW [--jobs N] [--stylesheet PATH ...] DOCUMENT...
    bench/differential.py OLD NEW --suite FOLDER... [--old-env VAR=VALUE]

For every document and stylesheet (by default docbook-xsl's html, html/chunk,
manpages, fo and xhtml5 entry points), or with --suite every NAME.xsl under
the folders that has a NAME.xml beside it or in ../docs (libxslt's own test
suite is laid out so), OLD and then NEW run in the same
fresh folder, writing `out` and whatever further documents the stylesheet
writes beside it; their exit statuses, standard output and error, and every
file they left, by name and byte for byte, must be equal. Both run in the
same folder, so that a message that names a path names the same one. Prints
each difference and a count; exits 1 on a difference. With --old-env OLD runs
with that variable set: `--old-env TAVREL_TEST_NO_FAST_PATHS=1` with the test
build as both OLD and NEW runs it with its fast paths and without.
"""
import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

DOCBOOK_XSL = "/usr/share/xml/docbook/stylesheet/docbook-xsl"
STYLESHEETS = ["html/docbook.xsl", "html/chunk.xsl", "manpages/docbook.xsl", "fo/docbook.xsl",
               "xhtml5/docbook.xsl"]


def run(build, document, stylesheet, folder, env=None):
    """The status, output and files of one run in `folder`, made afresh."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    try:
        done = subprocess.run([build, document, stylesheet, "out"], cwd=folder, capture_output=True,
                              timeout=300, env=env)
        answer = (done.returncode, done.stdout, done.stderr)
    except subprocess.TimeoutExpired:
        answer = ("timeout", b"", b"")
    files = {}
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, folder)] = f.read()
    return answer, files


def compare(old, new, document, stylesheet, folder, old_env=None):
    """The differences between the two builds on one pair, as lines."""
    (old_answer, old_files) = run(old, document, stylesheet, folder, old_env)
    (new_answer, new_files) = run(new, document, stylesheet, folder)
    shutil.rmtree(folder, ignore_errors=True)
    where = "%s with %s" % (document, stylesheet)
    differences = []
    for part, a, b in zip(("status", "stdout", "stderr"), old_answer, new_answer):
        if a != b:
            differences.append("%s: %s differs: %r / %r" % (where, part, a, b))
    for name in sorted(set(old_files) | set(new_files)):
        if old_files.get(name) != new_files.get(name):
            differences.append("%s: file %s differs" % (where, name))
    return differences, len(old_files), old_answer[0]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("documents", nargs="*")
    parser.add_argument("--suite", action="append", default=[],
                        help="a folder of NAME.xsl and NAME.xml pairs, searched in full")
    parser.add_argument("--old-env", action="append", default=[], help="VAR=VALUE for OLD's runs")
    parser.add_argument("--stylesheet", action="append", help="a stylesheet instead of docbook-xsl's")
    parser.add_argument("--jobs", type=int, default=4)
    args = parser.parse_args()
    old, new = os.path.abspath(args.old), os.path.abspath(args.new)
    sheets = args.stylesheet or [os.path.join(DOCBOOK_XSL, s) for s in STYLESHEETS]
    pairs = [(os.path.abspath(d), s) for d in args.documents for s in sheets]
    for suite in args.suite:
        for top, _, names in sorted(os.walk(os.path.abspath(suite))):
            for name in sorted(names):
                # libxslt keeps the documents of tests/general in tests/docs.
                for document in (os.path.join(top, name[:-4] + ".xml"),
                                 os.path.join(top, "..", "docs", name[:-4] + ".xml")):
                    if name.endswith(".xsl") and os.path.exists(document):
                        pairs.append((os.path.normpath(document), os.path.join(top, name)))
                        break
    old_env = dict(os.environ, **dict(v.split("=", 1) for v in args.old_env)) if args.old_env else None
    with tempfile.TemporaryDirectory(prefix="tavrel-differential-") as work:
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            results = list(pool.map(lambda n: compare(old, new, *pairs[n], os.path.join(work, str(n)), old_env),
                                    range(len(pairs))))
    differences = [line for lines, _, _ in results for line in lines]
    for line in differences:
        print(line)
    files = sum(count for _, count, _ in results)
    failed = sum(1 for _, _, status in results if status != 0)
    print("%d runs (%d of them failing in both alike), %d files: %d differences"
          % (len(pairs), failed, files, len(differences)))
    sys.exit(1 if differences else 0)


if __name__ == "__main__":
    main()
