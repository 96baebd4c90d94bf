#!/usr/bin/env bash
# A person's first start: the main program, installed into a temporary prefix (DESTDIR) or
# started from the build tree's bin folder, with empty home and XDG folders and no registry
# prepared by a script, opens a sample analysis under a window manager (openbox) on a
# private X server and session bus. Passes when the one top-level window is captioned
# "Peakora - <analysis>", lies wholly on the screen with the program's icon, and its data
# window shows the spectrum.
#
#   first-start.sh <build folder> installed|build [screenshot folder]
# Runs itself under xvfb-run and dbus-run-session.
set -euo pipefail
build="$1"
mode="$2"
shots="${3:-}"

if [ -z "${FIRST_START_INNER:-}" ]; then
  export FIRST_START_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- "$0" "$@"
fi

work="$(mktemp -d)"
cleanup() {
  [ -n "${program_pid:-}" ] && kill "$program_pid" 2>/dev/null || true
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "first-start ($mode): $*" >&2; exit 1; }

if [ "$mode" = installed ]; then
  DESTDIR="$work/dest" cmake --install "$build" --prefix /opt/korvane-lumetrik >/dev/null
  bin="$work/dest/opt/korvane-lumetrik/bin"
else
  bin="$build/bin"
fi

# A new user: nothing in the home folder, the XDG folders inside it, no registry folder
# given (the programs use the default one under the home folder).
mkdir -p "$work/home"
export HOME="$work/home"
unset KORVANE_REGISTRY_DIR XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME || true
export QT_QPA_PLATFORM=xcb
"$bin/make-sample-analysis" "$work/data/run1" 20000 >/dev/null

openbox >/dev/null 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done

"$bin/Peakora" "$work/data/run1/1/fid" >"$work/peakora.log" 2>&1 &
program_pid=$!

# The window manager lists the program's top-level windows; wait (up to 90 s on a busy
# machine) for the main window with the analysis in its caption.
clients() { xprop -root _NET_CLIENT_LIST 2>/dev/null | sed -n 's/.*# //p' | tr -d ' ' | tr ',' '\n'; }
caption() { xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
main=""
for _ in $(seq 900); do
  kill -0 "$program_pid" 2>/dev/null || { cat "$work/peakora.log" >&2; fail "the program ended"; }
  for id in $(clients); do
    case "$(caption "$id")" in "Peakora - "*) main="$id" ;; esac
  done
  [ -n "$main" ] && break
  sleep 0.1
done
[ -n "$main" ] || { cat "$work/peakora.log" >&2; fail "no window captioned 'Peakora - <analysis>'"; }
title="$(caption "$main")"

# The icon and the frame's extents are set a moment after the caption on a busy machine.
icon=""
for _ in $(seq 100); do
  xprop -id "$main" _NET_WM_ICON | grep -q "_NET_WM_ICON(CARDINAL) = " && icon=yes
  xprop -id "$main" _NET_FRAME_EXTENTS | grep -q " = " && [ -n "$icon" ] && break
  sleep 0.2
done
[ -n "$icon" ] || fail "the main window has no icon"

# The whole frame, caption included, on the screen.
read -r left right top bottom < <(xprop -id "$main" _NET_FRAME_EXTENTS | sed -n 's/.* = //p' | tr -d ',')
geometry="$(xwininfo -id "$main")"
x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")
y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")
w=$(sed -n 's/.*Width: *//p' <<<"$geometry")
h=$(sed -n 's/.*Height: *//p' <<<"$geometry")
(( x - left >= 0 && y - top >= 0 && x + w + right <= 1280 && y + h + bottom <= 1024 )) ||
  fail "the frame ($((x - left)),$((y - top)) $((w + left + right))x$((h + top + bottom))) is not on the 1280x1024 screen"

# The spectrum: pixels of a strong colour (the spectrum's line), not grey toolbar or
# frame pixels, inside the lower half of the window, where the data window lies. The
# analysis is drawn a moment after the caption is set: look until it is (up to 60 s).
crop="$((w))x$((h / 2))+$x+$((y + h / 2))"
strong=0
for _ in $(seq 120); do
  import -window root "$work/screen.png"
  strong=$(convert "$work/screen.png" -crop "$crop" +repage -colorspace HSL -channel G -separate \
             -threshold 60% -format "%[fx:int(mean*w*h)]" info:)
  (( strong >= 150 )) && break
  sleep 0.5
done
[ -z "$shots" ] || { mkdir -p "$shots"; cp "$work/screen.png" "$shots/first-start-$mode.png"; }
(( strong >= 150 )) || fail "no spectrum drawn in the data window ($strong coloured pixels)"
# Once the start has settled, the main window is the only top-level window (a progress
# window of the opening may come and go meanwhile).
for _ in $(seq 60); do
  others=""
  for id in $(clients); do
    [ "$id" = "$main" ] || others="$others '$(caption "$id")'"
  done
  [ -z "$others" ] && break
  sleep 0.5
done
[ -z "$others" ] || fail "other top-level windows:$others"
echo "first-start ($mode): '$title', frame on screen, icon set, $strong spectrum pixels"
