#!/usr/bin/env bash
# Runs the automation guide's bus examples against the installed programs as a new user
# meets them: the suite installed into a temporary prefix, an empty home folder, a private
# X server and a private session bus whose only service files are the installed ones.
#   - peakora_report.py starts Peakora by bus activation, finds peaks, lists them and
#     prints the standard report into a PDF file;
#   - peakora-gdbus.sh starts it by its bus name with gdbus, lists what it serves and
#     meets the error reply.
#
#   check-examples.sh <build folder>
# Runs itself under xvfb-run and dbus-run-session.
set -euo pipefail
build="$1"
examples="$(cd "$(dirname "$0")" && pwd)"

if [ -z "${EXAMPLES_INNER:-}" ]; then
  export EXAMPLES_INNER=1
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  prefix="$work/prefix"
  cmake --install "$build" --prefix "$prefix" >/dev/null
  mkdir -p "$work/home/Documents"
  HOME="$work/home" "$prefix/bin/make-sample-analysis" "$work/data/run1" 20000 >/dev/null
  export HOME="$work/home" XDG_DATA_DIRS="$prefix/share" WORK="$work" PREFIX="$prefix"
  unset KORVANE_REGISTRY_DIR XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME \
        DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY || true
  # The programs the bus starts inherit the session's output: it goes to a file, so that
  # whoever reads this script's output (ctest) does not wait for a program that is still
  # ending when the session closes.
  status=0
  xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- "$0" "$@" >"$work/session.log" 2>&1 ||
    status=$?
  cat "$work/session.log"
  exit $status
fi

fail() { echo "examples: $*" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb
fid="$WORK/data/run1/1/fid"
documents="$HOME/Documents"
# The system's python, whose python3-dbus the Debian package installs.
python=/usr/bin/python3
[ -x "$python" ] || python=python3

pdfs() { find "$documents" -maxdepth 1 -name 'Standard *.pdf' | sort; }
# A report printed for the sample: it names the analysis and numbers its pages.
check_report() {
  local file="$1"
  [ -s "$file" ] || fail "no report in $documents"
  local words
  words="$(pdftotext "$file" -)"
  grep -q "Peak Report" <<<"$words" || fail "not the standard report: $words"
  grep -q "run1" <<<"$words" || fail "the report does not name the analysis: $words"
  grep -qE "1 of [0-9]+" <<<"$words" || fail "the report has no page number: $words"
}
# A mass list as the examples write it: masses rising, intensities positive.
check_masses() {
  awk 'NF == 2 { n++; if ($1 <= last || $2 <= 0) bad = 1; last = $1 } END { exit !(n >= 5 && !bad) }' "$1" ||
    fail "not a mass list: $(head -5 "$1")"
}

# ---------------------------------------------------------------- Python
"$python" "$examples/peakora_report.py" "$fid" >"$WORK/python.out" 2>&1 ||
  { cat "$WORK/python.out" >&2; fail "peakora_report.py failed"; }
grep -q "^Peakora " "$WORK/python.out" || fail "no program name: $(cat "$WORK/python.out")"
grep -q "^opened " "$WORK/python.out" || fail "no analysis opened: $(cat "$WORK/python.out")"
peaks="$(sed -n 's/^\([0-9]*\) peaks$/\1/p' "$WORK/python.out")"
[ -n "$peaks" ] && [ "$peaks" -ge 5 ] || fail "too few peaks: $(cat "$WORK/python.out")"
check_masses <(awk '/peaks$/ { on = 1; next } /^printed/ { on = 0 } on' "$WORK/python.out")
[ "$(awk '/peaks$/ { on = 1; next } /^printed/ { on = 0 } on' "$WORK/python.out" | wc -l)" -eq "$peaks" ] ||
  fail "the list does not have its $peaks peaks"
grep -q "^Item(99) refused: .*, HRESULT 0x" "$WORK/python.out" || fail "no refusal: $(cat "$WORK/python.out")"
report="$(pdfs | head -1)"
check_report "$report"
cat "$WORK/python.out"
echo "python: $peaks peaks, report $(basename "$report")"

# ---------------------------------------------------------------- gdbus
# The program the bus started for the Python client has ended with it; gdbus starts it
# again, and each of its calls is a connection of its own.
"$examples/peakora-gdbus.sh" >"$WORK/gdbus.out" 2>&1 || { cat "$WORK/gdbus.out" >&2; fail "peakora-gdbus.sh failed"; }
grep -q "^CreateInstance: .*/com/Object_[0-9]" "$WORK/gdbus.out" || fail "no object: $(cat "$WORK/gdbus.out")"
grep -q "node Class_E78B75385C91426795934BDC559B0AA5" "$WORK/gdbus.out" || fail "no class listed: $(cat "$WORK/gdbus.out")"
grep -q "org.korvane.lumetrik.COM.Error" "$WORK/gdbus.out" || fail "no error reply: $(cat "$WORK/gdbus.out")"
cat "$WORK/gdbus.out"
echo "gdbus: the application object, the classes listed, the refusal's error reply"
