#!/usr/bin/env bash
# The installed desktop integration: the desktop entries validate, the ".layout" type is
# known and opened by the designer, the icons are found in the hicolor theme, and a plain
# bus client starts the servers through the installed bus service files.
#
#   desktop-integration.sh <build folder> <bus client>
set -euo pipefail
build="$1"
client="$2"

if [ -z "${DESKTOP_INNER:-}" ]; then
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  prefix="$work/prefix"
  cmake --install "$build" --prefix "$prefix" >/dev/null
  share="$prefix/share"
  for entry in "$share"/applications/*.desktop; do
    desktop-file-validate "$entry"
  done
  update-mime-database "$share/mime" >/dev/null 2>&1
  update-desktop-database -q "$share/applications"
  gtk-update-icon-cache -q -t -f "$share/icons/hicolor"
  for icon in korvane-peakora korvane-layoutsmith application-x-korvane-layout; do
    grep -q "$icon" "$share/icons/hicolor/icon-theme.cache" || { echo "icon $icon not in the theme's cache" >&2; exit 1; }
  done
  mkdir -p "$work/home"
  printf 'x' > "$work/report.layout"
  type=$(XDG_CURRENT_DESKTOP=GNOME HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_DATA_DIRS="$share" \
           xdg-mime query filetype "$work/report.layout")
  [ "$type" = application/x-korvane-layout ] || { echo "'.layout' is '$type'" >&2; exit 1; }
  handler=$(XDG_CURRENT_DESKTOP=GNOME HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_DATA_DIRS="$share" \
              xdg-mime query default application/x-korvane-layout)
  [ "$handler" = korvane-layoutsmith.desktop ] || { echo "'.layout' opens with '$handler'" >&2; exit 1; }
  echo "desktop entries valid, .layout is $type opened by $handler, icons in the theme"

  # A session bus whose only service files are the installed ones; a new user.
  HOME="$work/home" "$prefix/bin/make-sample-analysis" "$work/data/run1" 20000 >/dev/null
  export DESKTOP_INNER=1 HOME="$work/home" QT_QPA_PLATFORM=offscreen XDG_DATA_DIRS="$share"
  unset KORVANE_REGISTRY_DIR XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME DISPLAY WAYLAND_DISPLAY || true
  dbus-run-session -- "$0" "$build" "$client" "$work/data/run1/1/fid"
  exit $?
fi
# The system's python, whose python3-dbus the Debian package installs.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
exec "$python" "$client" "$3"
