#!/usr/bin/env bash
# The Debian package: `cpack -G DEB` of the build tree into a temporary folder, then its
# contents (dpkg-deb -c) and control fields (dpkg-deb -I) checked: the programs, our
# libraries, the message libraries and shipped data, desktop entries, icons, the layout
# type and the bus service files are in it, the entries name the installed programs, and
# the control fields a package needs (Package, Version, Architecture, Maintainer,
# Description, Depends with the libraries the programs link) are filled.
#
#   debian-package.sh <build folder>
set -euo pipefail
build="$1"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "debian-package: $*" >&2; exit 1; }

cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
shopt -s nullglob
debs=("$work"/*.deb)
[ ${#debs[@]} -eq 1 ] || { cat "$work/cpack.log" >&2; fail "expected one package, found ${#debs[@]}"; }
deb="${debs[0]}"

# Paths as dpkg-deb lists them ("./usr/bin/Peakora"), one a line; links keep their target.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
missing=()
for path in \
  /usr/bin/Peakora /usr/bin/Faultkeeper /usr/bin/Layoutsmith /usr/bin/Renderwell \
  /usr/bin/CrashInformation /usr/bin/make-sample-analysis \
  /usr/bin/PeakoraMSG.DLL /usr/bin/FaultkeeperMSG.DLL /usr/bin/PELTMSG.DLL \
  /usr/bin/RenderwellMSG.DLL \
  /usr/lib/korvane-lumetrik/libPKReportComponents.so /usr/lib/korvane-lumetrik/libScales.so \
  /usr/share/korvane-lumetrik/ParameterDefinitions/TOF.xml \
  /usr/share/korvane-lumetrik/Methods/Default.PKMSMethod \
  /usr/share/korvane-lumetrik/ReferenceMassLists/PeptideStandard.ref \
  /usr/share/korvane-lumetrik/layouts/ /usr/share/korvane-lumetrik/Macros/ \
  /usr/share/korvane-lumetrik/icons/korvane-peakora.svg \
  /usr/share/applications/korvane-peakora.desktop \
  /usr/share/applications/korvane-layoutsmith.desktop \
  /usr/share/icons/hicolor/scalable/apps/korvane-peakora.svg \
  /usr/share/icons/hicolor/scalable/apps/korvane-layoutsmith.svg \
  /usr/share/icons/hicolor/scalable/mimetypes/application-x-korvane-layout.svg \
  /usr/share/mime/packages/korvane-layout.xml; do
  grep -qxF "$path" "$work/contents" || missing+=("$path")
done
# One bus service file for each server class: error manager, the main program's three
# classes, the report engine's two.
services=$(grep -c '^/usr/share/dbus-1/services/org\.korvane\.lumetrik\.Class_[0-9A-F]*\.service$' \
  "$work/contents" || true)
[ "$services" -eq 6 ] || missing+=("6 bus service files (found $services)")
[ ${#missing[@]} -eq 0 ] || fail "not in the package: ${missing[*]}"
# Nothing of the build tree or the tests.
if grep -E 'test|standin|decoy|/build/|CMakeFiles' "$work/contents" | grep -v '^/usr/share/korvane-lumetrik/' >"$work/stray"; then
  fail "stray files in the package: $(tr '\n' ' ' <"$work/stray")"
fi

# The installed files name the programs where the package puts them.
dpkg-deb -x "$deb" "$work/root"
grep -qx 'Exec=/usr/bin/Peakora %f' "$work/root/usr/share/applications/korvane-peakora.desktop" ||
  fail "the Peakora entry does not start /usr/bin/Peakora"
for file in "$work"/root/usr/share/dbus-1/services/*.service; do
  grep -qE '^Exec=/usr/bin/(Peakora|Faultkeeper|Renderwell) -Embedding$' "$file" ||
    fail "$(basename "$file") does not start an installed server: $(grep Exec "$file")"
done
# The programs find our libraries through their run path, not the system's library path.
readelf -d "$work/root/usr/bin/Peakora" | grep -qE '(RUNPATH|RPATH).*\$ORIGIN/\.\./lib/korvane-lumetrik' ||
  fail "Peakora's run path does not name ../lib/korvane-lumetrik"

dpkg-deb -I "$deb" >"$work/info"
field() { sed -n "s/^ $1: //p" "$work/info"; }
for name in Package Version Architecture Maintainer Description Section Depends; do
  [ -n "$(field "$name")" ] || fail "the control field $name is empty or missing"
done
[ "$(field Package)" = korvane-lumetrik ] || fail "package name '$(field Package)'"
depends="$(field Depends)"
# What the programs link and what they start: the Qt libraries, the C++ run time, the
# bus tools and xdg-open.
names="$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')"
for dependency in libqt6core6 libqt6widgets6 libstdc++6 dbus-bin xdg-utils; do
  grep -qxF "$dependency" <<<"$names" || fail "Depends lacks $dependency: $depends"
done
if grep -q korvane-lumetrik <<<"$depends"; then fail "Depends names our own private libraries: $depends"; fi
echo "debian-package: $(basename "$deb"), $(wc -l <"$work/contents") entries, Depends: $depends"
