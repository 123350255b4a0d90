#!/usr/bin/env bash
# Builds the Debian package from a configured and built tree and checks what a
# user's system gets from it: the files in place, the menu entries, the icon,
# the AppStream data, the udev rule, the computed dependencies and lintian's verdict.
#
# check_package.sh BUILD_DIR CPACK APPSTREAM_ID RULES_FILE "ICON_SIZES"
set -uo pipefail

build=$1 cpack=$2 appstream_id=$3 rules_file=$4 icon_sizes=${5//;/ }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack could not build the package"
  exit 1
fi
shopt -s nullglob
debs=("$work"/out/*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  echo "FAIL: expected one .deb, cpack made ${#debs[@]}"
  exit 1
fi
deb=${debs[0]}
echo "package: $(basename "$deb")"

# The file list, as absolute paths.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's#^\./#/#' -e 's#/$##' | grep -v '^/\?$' | sort >"$work/files"
root=$work/root
dpkg-deb -x "$deb" "$root"

has() { grep -qxF "$1" "$work/files"; }
expected=(
  /usr/bin/tarvix
  /usr/bin/tarvix-demo
  /usr/bin/tarvix-cli
  /usr/share/man/man1/tarvix-cli.1.gz
  /usr/share/doc/tarvix/price-list.md
  /usr/share/doc/tarvix/job-log.md
  /usr/share/doc/tarvix/snapshot.md
  /usr/share/applications/tarvix.desktop
  /usr/share/applications/tarvix-demo.desktop
  /usr/share/icons/hicolor/scalable/apps/tarvix.svg
  "/usr/share/metainfo/$appstream_id.metainfo.xml"
  "/usr/lib/udev/rules.d/$rules_file"
  /usr/share/doc/tarvix/copyright
)
for size in $icon_sizes; do expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/tarvix.png"); done
for f in "${expected[@]}"; do
  if has "$f"; then pass "in package: $f"; else fail "missing from package: $f"; fi
done
# Everything lives under /usr: nothing in /etc (the administrator's) or /usr/local.
if grep -vE '^/usr(/|$)' "$work/files" | grep -q . || grep -q '^/usr/local' "$work/files"; then
  fail "files outside /usr or in /usr/local: $(grep -vE '^/usr(/|$)' "$work/files"; grep '^/usr/local' "$work/files")"
fi

# Binaries: stripped executables, and each announces the desktop entry of its own name.
for b in tarvix tarvix-demo; do
  desc=$(file -b "$root/usr/bin/$b")
  case $desc in
    *ELF*executable*stripped*) [[ $desc == *"not stripped"* ]] && fail "$b is not stripped" || pass "$b: $desc" ;;
    *) fail "$b is not an ELF executable: $desc" ;;
  esac
  strings -a "$root/usr/bin/$b" >"$work/strings"
  grep -qxF "$b" "$work/strings" || fail "$b does not carry its desktop file name \"$b\""
done

# The command line runs without a display: no widget library.
if objdump -p "$root/usr/bin/tarvix-cli" 2>/dev/null | grep -q 'NEEDED.*Qt6Widgets'; then
  fail "tarvix-cli needs the widget library"
else
  pass "tarvix-cli needs no widget library"
fi

# Menu entries: valid, each starting its own program from the package, with our icon.
for entry in tarvix tarvix-demo; do
  file=$root/usr/share/applications/$entry.desktop
  [ -f "$file" ] || continue
  if out=$(desktop-file-validate "$file" 2>&1) && [ -z "$out" ]; then pass "desktop-file-validate $entry.desktop"
  else fail "desktop-file-validate $entry.desktop: $out"; fi
  # The entry's own keys, not those of its actions (the demo's "start afresh").
  exec_cmd=$(sed -n '/^\[Desktop Entry\]/,/^\[Desktop Action/ s/^Exec=\([^ ]*\).*/\1/p' "$file")
  [ "$exec_cmd" = "$entry" ] || fail "$entry.desktop starts \"$exec_cmd\", not $entry"
  has "/usr/bin/$exec_cmd" || fail "$entry.desktop starts $exec_cmd, which the package lacks"
  icon=$(sed -n '/^\[Desktop Entry\]/,/^\[Desktop Action/ s/^Icon=//p' "$file")
  has "/usr/share/icons/hicolor/scalable/apps/$icon.svg" || fail "$entry.desktop names icon \"$icon\", which the package lacks"
done
demo_name=$(sed -n '/^\[Desktop Entry\]/,/^\[Desktop Action/ s/^Name=//p' "$root/usr/share/applications/tarvix-demo.desktop" 2>/dev/null)
if [[ ${demo_name,,} == *demo* && ${demo_name,,} == *simulated* ]]; then pass "demo entry is named \"$demo_name\""
else fail "the demo's menu name does not say it is a demo on simulated scales: \"$demo_name\""; fi

# AppStream: strict validation, and every launchable is an entry of the package.
metainfo=$root/usr/share/metainfo/$appstream_id.metainfo.xml
if [ -f "$metainfo" ]; then
  if out=$(appstreamcli validate --no-net "$metainfo" 2>&1); then pass "appstreamcli validate"
  else fail "appstreamcli validate: $out"; fi
  grep -qF "<id>$appstream_id</id>" "$metainfo" || fail "metainfo id is not $appstream_id"
  launchables=$(sed -n 's#.*<launchable type="desktop-id">\(.*\)</launchable>.*#\1#p' "$metainfo" | sort | tr '\n' ' ')
  [ "$launchables" = "tarvix-demo.desktop tarvix.desktop " ] || fail "metainfo launchables are \"$launchables\""
  for l in $launchables; do has "/usr/share/applications/$l" || fail "metainfo launches $l, which the package lacks"; done
fi

# udev: one rule file, ordered before the seat rules apply uaccess, with the exact match.
rules=$(grep '^/usr/lib/udev/rules.d/.\+' "$work/files")
if [ "$(echo "$rules" | wc -l)" -ne 1 ]; then fail "expected one udev rule file, found: $rules"; fi
number=${rules_file%%-*}
if [[ $number =~ ^[0-9]+$ ]] && [ "$((10#$number))" -lt 73 ]; then pass "udev rule number $number runs before 73-seat-late"
else fail "udev rule file $rules_file is not numbered below 73"; fi
rule='KERNEL=="hidraw*", ATTRS{product}=="TARVIX CONTROLLER", TAG+="uaccess"'
if grep -qxF "$rule" "$root/usr/lib/udev/rules.d/$rules_file" 2>/dev/null; then pass "udev rule matches the controller by product"
else fail "udev rule file lacks the line: $rule"; fi
if [ "$(grep -cv '^\s*\(#\|$\)' "$root/usr/lib/udev/rules.d/$rules_file" 2>/dev/null)" -ne 1 ]; then
  fail "udev rule file holds other rules besides the controller's"
fi

# Dependencies come from dpkg-shlibdeps: the libraries the binaries link, with versions.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libhidapi-hidraw0 libc6; do
  [[ $depends =~ (^|, )$lib\ \(\>=\ [^\)]+\) ]] || fail "Depends lacks a versioned $lib: $depends"
done
# Read at run time: the face with the control pictures, the Polish texts of Qt's dialogs.
for pkg in fonts-freefont-ttf qt6-translations-l10n; do
  [[ $depends =~ (^|, )$pkg(,|$) ]] || fail "Depends lacks $pkg: $depends"
done
pass "Depends: $depends"

# lintian: no error.
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1
lintian_rc=$?
grep -v 'running with root privileges' "$work/lintian.log" | sed '/^$/d;s/^/lintian: /'
if [ "$lintian_rc" -ne 0 ] || grep -q '^E:' "$work/lintian.log"; then fail "lintian reports errors"
else pass "lintian shows no error"; fi

echo "package checks failed: $failures"
[ "$failures" -eq 0 ]
