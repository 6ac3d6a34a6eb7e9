#!/usr/bin/env bash
# The Debian package as a user meets it: installed with apt, run on the
# example and on a document that does not parse, its manual page found, then
# removed with apt, with no file of it left behind. With --suite, the test
# suite also runs against the installed /usr/bin/tavrel (built in
# build-package-tests/; CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL
# pass through) before the removal.
#   tests/package_test.sh [--suite] [PACKAGE.deb]
# The package defaults to the one scripts/package left in build-package/.
# Needs root, or sudo. The package is purged however the test ends.
set -euo pipefail
cd "$(dirname "$0")/.."

suite=no
if [[ "${1:-}" == --suite ]]; then
  suite=yes
  shift
fi
if (($#)); then
  debs=("$1")
else
  shopt -s nullglob
  debs=(build-package/tavrel_*_amd64.deb)
fi
if ((${#debs[@]} != 1)) || [[ ! -f ${debs[0]} ]]; then
  echo "package_test: wants one package, has: ${debs[*]:-none} (scripts/package builds it)" >&2
  exit 1
fi
deb=$(realpath "${debs[0]}")

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
scripts/install-deps --package
[[ $suite == no ]] || scripts/install-deps --test

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
status() { dpkg-query -W -f='${db:Status-Abbrev}' tavrel 2>/dev/null | tr -d ' ' || true; }

# A tavrel there already would hide what this package installs and leaves.
if [[ -n $(status) && $(status) != un ]] || [[ -e /usr/bin/tavrel ]]; then
  echo "package_test: tavrel is installed already (dpkg -l tavrel; /usr/bin/tavrel); remove it first" >&2
  exit 1
fi

work=$(mktemp -d)
cleanup() {
  if [[ -n $(status) && $(status) != un ]]; then
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get purge -y -q tavrel >/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Without Recommends and Suggests, nothing it needs is a desktop library:
# GTK is only suggested, for the dialog, and mimalloc only recommended.
read -r -a needs <<<"$(dpkg-deb -f "$deb" Depends | sed 's/([^)]*)//g; s/|/,/g; s/,/ /g')"
if apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
  --no-enhances "${needs[@]}" >"$work/closure" 2>&1; then
  for library in libgtk-3-0 libgdk-pixbuf-2.0-0 libx11-6 libmimalloc2.0; do
    if grep -qx "$library" "$work/closure"; then
      fail "installing tavrel without its recommendations pulls in $library"
    fi
  done
else
  fail "apt-cache depends ${needs[*]} failed (no package lists? apt-get update): $(cat "$work/closure")"
fi

DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "$deb"
[[ $(status) == ii ]] || fail "after apt-get install, dpkg -l tavrel says '$(status)', not ii"
dpkg -L tavrel >"$work/files"
expected=$(printf '%s\n' /usr/bin/tavrel /usr/share/doc/tavrel/changelog.gz /usr/share/doc/tavrel/copyright \
  /usr/share/man/man1/tavrel.1.gz)
installed=$(while read -r path; do [[ -d $path ]] || echo "$path"; done <"$work/files" | sort)
[[ $installed == "$expected" ]] ||
  fail "the package's files are not those expected:"$'\n'"$installed"
[[ $(command -v tavrel) == /usr/bin/tavrel ]] || fail "tavrel on the PATH is $(command -v tavrel), not /usr/bin/tavrel"

# No display: a message goes to standard error alone, and no dialog waits.
run() { (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/tavrel "$@" >"$work/out" 2>"$work/err"); }
examples=$PWD/examples
if run "$examples/orders.xml" "$examples/report.xsl" report.html; then
  [[ ! -s $work/err ]] || fail "the example wrote to standard error: $(cat "$work/err")"
  xsltproc "$examples/report.xsl" "$examples/orders.xml" >"$work/xsltproc.html"
  cmp -s "$work/report.html" "$work/xsltproc.html" || fail "the example's report is not xsltproc's"
else
  fail "the example failed with status $?: $(cat "$work/err")"
fi

printf '<orders><order>' >"$work/broken.xml"
code=0
run broken.xml "$examples/report.xsl" never.html || code=$?
[[ $code == 2 ]] || fail "a document that does not parse gave status $code, not 2"
expected_err="Syntax error!
Premature end of data in tag order line 1

url=$work/broken.xml
line=1"
[[ $(cat "$work/err") == "$expected_err" ]] || fail "a document that does not parse said: $(cat "$work/err")"
[[ ! -e $work/never.html && ! -s $work/out ]] || fail "a document that does not parse left output"

[[ $(man -w tavrel 2>/dev/null) == /usr/share/man/man1/tavrel.1.gz ]] || fail "man -w tavrel says '$(man -w tavrel 2>&1)'"
MANWIDTH=80 man -P cat tavrel 2>/dev/null | grep -qE '^ +tavrel +- apply an XSLT stylesheet' ||
  fail "man tavrel does not show the page's NAME line"

if [[ $suite == yes ]]; then
  cmake -S . -B build-package-tests -DTAVREL_TESTS=ON -DTAVREL_TEST_EXE=/usr/bin/tavrel >/dev/null
  cmake --build build-package-tests -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null
  ctest --test-dir build-package-tests --output-on-failure -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}" >"$work/ctest" ||
    { cat "$work/ctest"; fail "the test suite failed against /usr/bin/tavrel"; }
  tail -n 3 "$work/ctest"
fi

DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get remove -y -q tavrel
[[ -z $(status) || $(status) == un ]] || fail "after apt-get remove, dpkg -l tavrel says '$(status)'"
# Every file of it is gone, and every folder of it that no other package holds.
while read -r path; do
  [[ $path == /. || ! -e $path ]] && continue
  if [[ -d $path ]]; then
    dpkg -S "$path" >/dev/null 2>&1 || fail "left behind: $path/"
  else
    fail "left behind: $path"
  fi
done <"$work/files"

if ((failures)); then
  echo "package_test: $failures failures" >&2
  exit 1
fi
echo "package_test: installed, ran, removed; nothing left"
