#!/usr/bin/env bash
# Builds the Debian package from the build folder, unpacks it, runs the command-line tools from
# the unpacked tree, and checks it with lintian and the service unit with systemd-analyze.
# usage: PackageTest.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log"
  fail "cpack -G DEB"
}
shopt -s nullglob
debs=("$work"/out/vistrelon_*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one vistrelon_*.deb, found: ${debs[*]:-none}"
deb=${debs[0]}
echo "package: $(basename "$deb") ($(stat -c %s "$deb") bytes)"

# Dependencies are declared from what the programs link.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libavcodec libavformat libsqlite3 libcurl libqt6widgets; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib"
done

root=$work/root
dpkg-deb -x "$deb" "$root"
for f in usr/bin/vistrelon usr/bin/vistrelon-cli usr/bin/vistrelon-camsim \
  usr/share/vistrelon/CameraModel.txt usr/share/vistrelon/~vistrelon.LNG \
  usr/share/vistrelon/VistrelonManual.htm usr/share/applications/vistrelon.desktop \
  usr/share/icons/hicolor/scalable/apps/vistrelon.svg usr/share/man/man1/vistrelon-cli.1.gz \
  usr/share/doc/vistrelon/copyright usr/share/doc/vistrelon/changelog.gz; do
  [ -e "$root/$f" ] || fail "$f is not in the package"
done

# The tools run from the unpacked tree, each in a home of its own.
export HOME=$work/home VISTRELON_HOME=$work/home/vistrelon XDG_CONFIG_HOME=$work/home/config
mkdir -p "$HOME"
"$root/usr/bin/vistrelon-cli" --help >"$work/cli-help.txt" || fail "vistrelon-cli --help"
grep -q "^usage: vistrelon-cli COMMAND" "$work/cli-help.txt" || fail "vistrelon-cli --help says no usage"
"$root/usr/bin/vistrelon-cli" views --all >"$work/views.txt" || fail "vistrelon-cli views --all"
grep -q "^0 views in all$" "$work/views.txt" || fail "vistrelon-cli views --all: $(cat "$work/views.txt")"
if [ -e "$root/usr/bin/vistrelon-recorder" ]; then
  "$root/usr/bin/vistrelon-recorder" --help >"$work/recorder-help.txt" || fail "vistrelon-recorder --help"
  grep -q "vistrelon-recorder" "$work/recorder-help.txt" || fail "vistrelon-recorder --help says nothing"
  [ -e "$root/usr/share/man/man1/vistrelon-recorder.1.gz" ] || fail "no man page of vistrelon-recorder"
else
  echo "note: vistrelon-recorder is not built; its file, man page and unit are not in the package"
fi
# The man pages are well-formed.
for page in "$root"/usr/share/man/man1/*.1.gz; do
  out=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || fail "man $page"
  [ -z "$out" ] || fail "man $page: $out"
done

# lintian: no error.
lintian --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1 || true
cat "$work/lintian.txt"
if grep -q "^E:" "$work/lintian.txt"; then fail "lintian reports errors"; fi
grep -q "^E\|^W\|^I\|^N\|^P\|^X\|^O" "$work/lintian.txt" || [ ! -s "$work/lintian.txt" ] ||
  fail "lintian did not run: $(cat "$work/lintian.txt")"

# The service unit. No systemd runs here: systemd-analyze verifies the file in a user manager of
# its own, against the unpacked program and man page.
unit=$root/usr/lib/systemd/user/vistrelon-recorder.service
if [ -e "$unit" ]; then
  exec_start=$root/usr/bin/vistrelon-recorder
else
  unit=$source/packaging/vistrelon-recorder.service
  exec_start=/bin/true
  echo "note: the unit is checked from the source tree with ExecStart=$exec_start"
fi
grep -qx "ExecStart=/usr/bin/vistrelon-recorder" "$unit" || fail "the unit does not start /usr/bin/vistrelon-recorder"
grep -qx "Restart=on-failure" "$unit" || fail "the unit does not restart on failure"
mkdir -p "$work/runtime" "$work/unit"
chmod 700 "$work/runtime"
sed "s|^ExecStart=/usr/bin/vistrelon-recorder|ExecStart=$exec_start|" "$unit" \
  >"$work/unit/vistrelon-recorder.service"
out=$(XDG_RUNTIME_DIR=$work/runtime MANPATH=$root/usr/share/man \
  systemd-analyze verify --user --man="$([ "$exec_start" = /bin/true ] && echo no || echo yes)" \
  "$work/unit/vistrelon-recorder.service" 2>&1) || fail "systemd-analyze verify: $out"
[ -z "$out" ] || fail "systemd-analyze verify: $out"
echo "PASS"
