#!/usr/bin/env bash
# The Debian packages as an administrator gets them: scripts/package on this build folder, the
# file lists and metadata (dpkg-deb -c / -I), the programs run from a root they are unpacked
# into (dpkg-deb -x), the user unit (systemd-analyze verify), the desktop entries
# (desktop-file-validate) and lintian (no errors).
#   package_test.sh SOURCE_DIR BUILD_DIR
set -u
top=$1
build=$2
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}
ok() { echo "ok   $*"; }

start=$(date +%s%N)
if ! QX_SKIP_SETUP=1 QX_BUILD_DIR="$build" QX_JOBS=2 "$top/scripts/package" >"$work/package.log" 2>&1; then
  cat "$work/package.log"
  echo "FAIL scripts/package"
  exit 1
fi
echo "scripts/package took $((($(date +%s%N) - start) / 1000000)) ms"

deb() { echo "$build/packages/$1_${version}_$2.deb"; }

# package | architecture | files it must hold (one a line)
check_files() {
  local package=$1 architecture=$2
  shift 2
  local file
  file=$(deb "$package" "$architecture")
  if [ ! -f "$file" ]; then
    fail "$package: $(basename "$file") was not built"
    return
  fi
  dpkg-deb -c "$file" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' >"$work/$package.files"
  local want missing=0
  for want in "$@" "/usr/share/doc/$package/copyright" "/usr/share/doc/$package/changelog.gz"; do
    grep -qxF "$want" "$work/$package.files" || {
      fail "$package lacks $want"
      missing=1
    }
  done
  # Nothing of the press simulator, the tests or the sources' tools.
  if grep -E 'press-sim|node_modules|/tests?/|\.cpp$|package\.json' "$work/$package.files"; then
    fail "$package holds files of the sources"
    missing=1
  fi
  [ "$missing" = 1 ] || ok "$package: files"
}
lib=/usr/lib/$multiarch
check_files qxcockpit "$arch" /usr/bin/qxcockpit /usr/libexec/qxcockpit/qxcockpit-desktop \
  /usr/libexec/qxcockpit/qxcockpit-report-pdf.so \
  /usr/share/qxcockpit/ui/index.html \
  /usr/share/qxcockpit/ui/lang/en.json /usr/share/qxcockpit/ui/js/main.js \
  /usr/share/man/man1/qxcockpit.1.gz /usr/lib/systemd/user/qxcockpit.service \
  /usr/share/applications/qxcockpit.desktop /usr/share/icons/hicolor/scalable/apps/qxcockpit.svg \
  /usr/lib/systemd/user/qxcockpit-overview.service \
  /usr/share/applications/qxcockpit-overview.desktop
check_files libspectrel1 "$arch" "$lib/libspectrel.so.1" "$lib/libspectrel.so.1.0.0"
check_files libspectrel-dev "$arch" /usr/include/spectrel.h "$lib/libspectrel.so" \
  "$lib/pkgconfig/spectrel.pc" "$lib/cmake/Spectrel/SpectrelConfig.cmake" \
  "$lib/cmake/Spectrel/SpectrelTargets.cmake"
check_files spectrel-tools "$arch" /usr/bin/spectrel /usr/share/man/man1/spectrel.1.gz
check_files libqxcouch0 "$arch" "$lib/libqxcouch.so.0" "$lib/libqxcouch.so.$version"
check_files libqxcouch-dev "$arch" /usr/include/qxcouch.h "$lib/libqxcouch.so" \
  "$lib/pkgconfig/qxcouch.pc" "$lib/cmake/QXCouch/QXCouchConfig.cmake"
check_files qxcouch-tools "$arch" /usr/bin/qxcouch /usr/share/man/man1/qxcouch.1.gz
if grep -q '^/usr/bin/' "$work/libspectrel1.files" "$work/libqxcouch0.files"; then
  fail "a library package holds a program"
fi

# Metadata: package | field | extended regular expression its value must match
while IFS='|' read -r package field pattern; do
  value=$(dpkg-deb -f "$(deb "$package" "$arch")" "$field" 2>/dev/null)
  if [[ "$value" =~ $pattern ]]; then ok "$package $field"; else fail "$package $field: [$value] !~ $pattern"; fi
done <<EOF_FIELDS
qxcockpit|Version|^$version\$
qxcockpit|Depends|(^|, )libspectrel1 \(= $version\)
qxcockpit|Depends|libwebkit2gtk-4\.1-0 \(>= [^)]+\)
qxcockpit|Depends|libc6 \(>= [^)]+\)
qxcockpit|Depends|libcairo2 \(>= [^)]+\)
qxcockpit|Depends|fonts-dejavu-core
qxcockpit|Section|^graphics\$
libspectrel1|Depends|libjansson4 \(>= [^)]+\)
libspectrel1|Section|^libs\$
libspectrel-dev|Depends|libspectrel1 \(= $version\)
spectrel-tools|Depends|libspectrel1 \(= $version\)
libqxcouch0|Depends|libcurl4 \(>= [^)]+\)
qxcouch-tools|Depends|libqxcouch0 \(= $version\)
libqxcouch-dev|Section|^libdevel\$
EOF_FIELDS
dpkg-deb -I "$(deb libspectrel1 "$arch")" | grep -q ' shlibs' || fail "libspectrel1 has no shlibs file"
dpkg-deb -I "$(deb libspectrel1 "$arch")" | grep -q ' triggers' || fail "libspectrel1 has no ldconfig trigger"
dpkg-deb -f "$(deb qxcockpit "$arch")" Depends | grep -q qxcouch && fail "qxcockpit depends on qxcouch"

# Unpacked into a root of its own: the programs find their libraries through the packages'
# library folder and the page beside the installed program.
root=$work/root
for f in "$build"/packages/*.deb; do dpkg-deb -x "$f" "$root"; done
export LD_LIBRARY_PATH=$root$lib
if ldd "$root/usr/bin/qxcockpit" | grep -q "libspectrel.so.1 => $root$lib/libspectrel.so.1"; then
  ok "qxcockpit loads the packaged libspectrel"
else
  fail "qxcockpit does not load the packaged libspectrel: $(ldd "$root/usr/bin/qxcockpit" | grep spectrel)"
fi
# The headless cockpit and the commands load no window system; the desktop program does.
if ldd "$root/usr/bin/qxcockpit" | grep -E 'libgtk|libwebkit2gtk'; then
  fail "qxcockpit loads GTK or WebKitGTK"
elif ldd "$root/usr/libexec/qxcockpit/qxcockpit-desktop" | grep 'libwebkit2gtk-4.1.so.0 => /' >/dev/null; then
  ok "only qxcockpit-desktop loads WebKitGTK"
else
  fail "qxcockpit-desktop does not load WebKitGTK"
fi
# The report's PDF module brings cairo and pango; the program loads it only for a PDF.
if ldd "$root/usr/bin/qxcockpit" | grep -E 'libcairo|libpango'; then
  fail "qxcockpit loads cairo or pango at its start"
elif ldd "$root/usr/libexec/qxcockpit/qxcockpit-report-pdf.so" | grep -q 'not found'; then
  fail "the report's PDF module lacks a library"
else
  ok "only the report's PDF module loads cairo and pango"
fi
out=$("$root/usr/bin/qxcockpit" convert "$top/tests/data/scans/job_front.svf")
if [ $? = 0 ] && [[ "$out" == *'"JobName":"J16-0815 Catalogue"'* ]]; then ok "qxcockpit convert"; else fail "qxcockpit convert: $out"; fi
[ "$("$root/usr/bin/qxcockpit" --version)" = "qxcockpit $version" ] && ok "qxcockpit --version" || fail "qxcockpit --version"
"$root/usr/bin/spectrel" --list | grep -q '^Spectrel_DeltaE2000 measured_lab:text reference_lab:text$' &&
  ok "spectrel --list" || fail "spectrel --list"
"$root/usr/bin/qxcouch" --help | grep -q '^usage: qxcouch EXPORT ARG' && ok "qxcouch --help" || fail "qxcouch --help"
for program in qxcockpit spectrel qxcouch; do
  "$root/usr/bin/$program" --help >/dev/null && "$root/usr/bin/$program" --version >/dev/null ||
    fail "$program --help / --version"
  page=$(MANWIDTH=80 man -l "$root/usr/share/man/man1/$program.1.gz" 2>&1)
  [[ "$page" == *NAME*"$program - "* ]] && ok "man $program" || fail "man $program: $page"
done

# A program built against the -dev packages (CMake packages and pkg-config) runs with the
# libraries of the runtime packages.
if PKG_CONFIG_PATH=$root$lib/pkgconfig PKG_CONFIG_SYSROOT_DIR=$root \
  cmake -S "$top/tests/packaging/consumer" -B "$work/consumer" -G Ninja \
  -DCMAKE_PREFIX_PATH="$root/usr" >"$work/consumer.log" 2>&1 &&
  cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1 &&
  [ "$("$work/consumer/consumer")" = "2.04 " ] && [ "$("$work/consumer/consumer_pc")" = "2.04 " ]; then
  ok "a program built against the -dev packages"
else
  cat "$work/consumer.log"
  fail "a program built against the -dev packages"
fi

# The installed program copies its installed page, not the source tree's, into the cockpit
# folder (its first start; the database is not reached: the start ends there). Started with a
# display that does not answer, qxcockpit hands over to the installed desktop program, which
# says so and runs headless.
marker="<!-- installed copy $$ -->"
echo "$marker" >>"$root/usr/share/qxcockpit/ui/index.html"
home=$work/home
mkdir -p "$home/run" && chmod 700 "$home/run"
HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run \
  DISPLAY=:4711 QXCOCKPIT_COUCHDB_URL=http://127.0.0.1:1/ timeout 60 "$root/usr/bin/qxcockpit" \
  >/dev/null 2>"$work/start.err"
grep -qF "$marker" "$home/data/Varde/OstrelCockpit/ui/index.html" 2>/dev/null &&
  ok "the installed page is found beside the installed program" ||
  fail "the installed page was not used"
if grep -q "no display; running headless" "$work/start.err" && ! grep -q "not installed\|cannot start" "$work/start.err"; then
  ok "qxcockpit finds the installed desktop program"
else
  fail "qxcockpit and its desktop program: $(cat "$work/start.err")"
fi

# verify has no --root for user units: the unit is checked as installed, its program and its
# manual taken from the unpacked root.
if systemd-analyze --version >/dev/null 2>&1; then
  mkdir -p "$work/units" "$work/runtime" && chmod 700 "$work/runtime"
  for unit in qxcockpit qxcockpit-overview; do
    sed "s|^ExecStart=/usr/bin/|ExecStart=$root/usr/bin/|" \
      "$root/usr/lib/systemd/user/$unit.service" >"$work/units/$unit.service"
    if out=$(XDG_RUNTIME_DIR=$work/runtime MANPATH=$root/usr/share/man \
      systemd-analyze verify --user "$work/units/$unit.service" 2>&1) && [ -z "$out" ]; then
      ok "systemd-analyze verify $unit"
    else
      fail "systemd-analyze verify $unit: $out"
    fi
    # The unit's exposure as systemd rates it offline: 9.7 UNSAFE without its restrictions.
    if out=$(XDG_RUNTIME_DIR=$work/runtime systemd-analyze security --offline=true --user \
      --threshold=65 "$work/units/$unit.service" 2>&1); then
      ok "systemd-analyze security $unit: $(echo "$out" | tail -n 1 | sed 's/.*: //')"
    else
      fail "systemd-analyze security of $unit above 6.5: $(echo "$out" | tail -n 1)"
    fi
  done
else
  echo "skip systemd-analyze verify: systemd-analyze is not installed"
fi
for entry in qxcockpit qxcockpit-overview; do
  desktop-file-validate "$root/usr/share/applications/$entry.desktop" && ok "desktop entry $entry" ||
    fail "desktop entry $entry"
done
HOME=$home XDG_CONFIG_HOME=$home/config "$root/usr/bin/qxcockpit" autostart on >/dev/null &&
  desktop-file-validate "$home/config/autostart/qxcockpit.desktop" && ok "autostart entry" ||
  fail "autostart entry"

# lintian: no errors; the warnings kept are listed in packaging/README.md.
if command -v lintian >/dev/null; then
  if out=$(lintian --fail-on error --tag-display-limit 0 "$build"/packages/*.deb 2>&1); then
    ok "lintian (no errors)"
  else
    fail "lintian"
  fi
  [ -z "$out" ] || echo "$out"
else
  echo "skip lintian: not installed"
fi

echo "installed sizes (KiB):"
for f in "$build"/packages/*.deb; do
  printf '  %-16s %6s KiB installed, %6s KiB package\n' "$(dpkg-deb -f "$f" Package)" \
    "$(dpkg-deb -f "$f" Installed-Size)" "$(($(stat -c %s "$f") / 1024))"
done
[ "$failures" -eq 0 ] && echo "all package checks passed" || echo "$failures package checks failed"
[ "$failures" -eq 0 ]
