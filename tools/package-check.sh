#!/usr/bin/env bash
# Builds the Debian packages of one build tree and proves them:
#   1. cpack makes libqmdrv-switch1, libqmdrv-switch-dev and qmdrv-switch-sim
#      for the build's target architecture (amd64, or armhf from the cross
#      build) from what the build already built;
#   2. on the build machine's own architecture, apt accepts them together
#      (apt-get --simulate install ./*.deb: dependencies and versions);
#   2. lintian finds no error in any of them, nor in the -dbgsym packages of
#      their debug information;
#   3. the three are unpacked into an empty root directory, and the small
#      host program of tests/package is built against that root, with
#      pkg-config (as C and as C++) and with the CMake package, and run:
#      natively, or under the build's emulator (qemu-arm) for a cross build;
#      so is the minimal control process the development package ships
#      (examples/), from its installed copy;
#   4. the integration guide's dpkg --root recipe installs them into another
#      empty root.
#
#   tools/package-check.sh build/host
#   tools/package-check.sh build/armhf
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 <build directory>" >&2; exit 2; }
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
[ -f "$build/package-check.env" ] || { echo "FAIL: $build is not a configured build tree" >&2; exit 1; }
# shellcheck source=/dev/null
. "$build/package-check.env"

out=$build/package-check
root=$out/root
rm -rf "$out" "$build/packages"
mkdir -p "$out" "$root"

fail() { echo "FAIL: $*"; exit 1; }
# run <log> <command...>: the command's output goes to the log, shown on failure.
run() {
  local log=$out/$1; shift
  if ! "$@" >"$log" 2>&1; then
    cat "$log"
    fail "$* (log: $log)"
  fi
}

# 1. packages
run cpack.log cpack --config "$build/CPackConfig.cmake" -B "$build/packages"
names=(libqmdrv-switch1 libqmdrv-switch-dev qmdrv-switch-sim)
debs=()
for n in "${names[@]}"; do
  deb=$build/packages/${n}_${QMDRV_PKG_VERSION}-1_${QMDRV_PKG_ARCH}.deb
  [ -f "$deb" ] || fail "cpack did not make $(basename "$deb")"
  arch=$(dpkg-deb -f "$deb" Architecture)
  [ "$arch" = "$QMDRV_PKG_ARCH" ] || fail "$(basename "$deb") is for $arch, expected $QMDRV_PKG_ARCH"
  debs+=("$deb")
done
echo "packages: ${debs[*]##*/}"

# lintian: no error in any package (the overrides, with their reasons, are in
# cmake/debian/); warnings are shown.
command -v lintian >/dev/null || fail "lintian is not installed (tools/deps.sh installs it)"
ddebs=("$build"/packages/*-dbgsym_*.ddeb)
[ -f "${ddebs[0]}" ] || fail "cpack made no -dbgsym package"
lintian --tag-display-limit 0 "${debs[@]}" "${ddebs[@]}" >"$out/lintian.log" 2>&1 || true
grep -v 'running with root privileges' "$out/lintian.log" || true
errors=$(grep -c '^E: ' "$out/lintian.log" || true)
warnings=$(grep -c '^W: ' "$out/lintian.log" || true)
[ "$errors" -eq 0 ] || fail "lintian found $errors errors (log: $out/lintian.log)"
echo "lintian: ${#debs[@]} packages and ${#ddebs[@]} debug packages, $errors errors, $warnings warnings"

# what apt says of them, where they are for this machine
if [ "$QMDRV_PKG_ARCH" = "$(dpkg --print-architecture)" ] && command -v apt-get >/dev/null; then
  run apt.log apt-get --simulate --no-install-recommends install "${debs[@]}"
  grep -q "^Inst libqmdrv-switch-dev " "$out/apt.log" || { cat "$out/apt.log"; fail "apt would not install the packages"; }
  echo "apt: the packages install together"
fi

# 3. a host program against the unpacked packages
for deb in "${debs[@]}"; do
  dpkg-deb -x "$deb" "$root"
done
libdir=$root/usr/$QMDRV_PKG_LIBDIR
[ -e "$libdir/libqmdrv_switch.so" ] || fail "the development package has no libqmdrv_switch.so"

target() {
  if [ -n "$QMDRV_PKG_EMULATOR" ]; then
    # shellcheck disable=SC2086
    $QMDRV_PKG_EMULATOR -E "LD_LIBRARY_PATH=$libdir" "$@"
  else
    LD_LIBRARY_PATH=$libdir "$@"
  fi
}

program=$src/tests/package/host_program.c
flags=$(PKG_CONFIG_PATH='' PKG_CONFIG_LIBDIR=$libdir/pkgconfig PKG_CONFIG_SYSROOT_DIR=$root \
        pkg-config --cflags --libs qmdrv_switch qmdrv_switch_sim) || fail "pkg-config does not find qmdrv_switch"
# shellcheck disable=SC2086
run cc.log "$QMDRV_PKG_CC" -std=c11 -Wall -Wextra -Werror -o "$out/host_program_c" "$program" $flags
# shellcheck disable=SC2086
run cxx.log "$QMDRV_PKG_CXX" -x c++ -std=c++17 -Wall -Wextra -Werror -o "$out/host_program_cxx" "$program" $flags

cmake_args=(-S "$src/tests/package" -B "$out/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release)
if [ -n "$QMDRV_PKG_TOOLCHAIN" ]; then
  # The cross build's toolchain, with the unpacked root as one more sysroot.
  printf 'include("%s")\nlist(APPEND CMAKE_FIND_ROOT_PATH "%s")\n' "$QMDRV_PKG_TOOLCHAIN" "$root" >"$out/toolchain.cmake"
  cmake_args+=(-DCMAKE_TOOLCHAIN_FILE="$out/toolchain.cmake")
else
  cmake_args+=(-DCMAKE_PREFIX_PATH="$root/usr")
fi
run cmake.log cmake "${cmake_args[@]}"
found=$(sed -n 's/^qmdrv_switch_DIR:PATH=//p' "$out/cmake/CMakeCache.txt")
[[ $found == "$root"/* ]] || fail "find_package(qmdrv_switch) took $found, not the unpacked package"
run cmake-build.log cmake --build "$out/cmake"

# The development package ships the reference, the example and the guide;
# the simulator package the manual page.
docdir=$root/usr/share/doc/libqmdrv-switch-dev
for f in html/index.html html/qmdrv__switch__api_8h.html examples/control_process.c examples/CMakeLists.txt \
         integration.md; do
  [ -f "$docdir/$f" ] || fail "the development package has no $docdir/$f"
done
[ -f "$root/usr/share/man/man1/qmdrv_sim.1.gz" ] || fail "the simulator package has no manual page"

# The minimal control process, from the installed copy, both ways.
cp -r "$docdir/examples" "$out/examples"
# shellcheck disable=SC2086
run example-cc.log "$QMDRV_PKG_CC" -std=c11 -pedantic -Wall -Wextra -Werror -o "$out/control_process" \
  "$out/examples/control_process.c" $flags
example_args=(-S "$out/examples" -B "$out/examples/build" "${cmake_args[@]:4}")
run example-cmake.log cmake "${example_args[@]}"
run example-build.log cmake --build "$out/examples/build"

for exe in "$out/host_program_c" "$out/host_program_cxx" "$out/cmake/host_program"; do
  run "run-$(basename "$exe").log" target "$exe"
  grep -q "^host program: all checks passed" "$out/run-$(basename "$exe").log" ||
    { cat "$out/run-$(basename "$exe").log"; fail "$exe did not pass its checks"; }
done
echo "host program: built with pkg-config (C, C++) and CMake, ran on $QMDRV_PKG_ARCH: ok"
for exe in "$out/control_process" "$out/examples/build/control_process"; do
  log=run-example-pkg-config.log
  [[ $exe == */build/* ]] && log=run-example-cmake.log
  run "$log" target "$exe"
  grep -q "^control process: every step answered as expected" "$out/$log" ||
    { cat "$out/$log"; fail "$exe did not answer as expected"; }
done
echo "example control process: built with pkg-config and CMake from the development package, ran: ok"

# The guide's recipe for a root that has no Debian system of its own.
root2=$out/dpkg-root
mkdir -p "$root2/var/lib/dpkg/info" "$root2/var/lib/dpkg/updates" "$root2/var/log"
touch "$root2/var/lib/dpkg/status"
if [ "$QMDRV_PKG_ARCH" != "$(dpkg --print-architecture)" ]; then
  run dpkg-arch.log dpkg --root="$root2" --add-architecture "$QMDRV_PKG_ARCH"
fi
run dpkg-root.log dpkg --root="$root2" --log="$root2/var/log/dpkg.log" --force-depends -i "${debs[@]}"
[ -e "$root2/usr/$QMDRV_PKG_LIBDIR/libqmdrv_switch.so.1" ] || fail "dpkg --root did not install the library"
echo "dpkg --root into an empty root: ok"
