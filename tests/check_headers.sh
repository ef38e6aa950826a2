#!/usr/bin/env bash
# Checks of the library's public interface: its installed headers, its result codes and its console.
#
#   check_headers.sh compile <C compiler> <C++ compiler> <header>... [-- <C++ header>...]
#     each header, alone, compiles as C11 and as C++17 (the headers after --,
#     the stand-ins' controls, as C++17 only) under
#     -pedantic -Wall -Wextra -Werror with the given compilers, and with
#     clang/clang++ or gcc/g++ too when they are there and the build's
#     compilers are not cross compilers
#
#   check_headers.sh console <source dir>
#     no source of the library writes to standard output or standard error
#     itself: every console line goes through switch_console
#     (src/switch_common.cpp), so that the host's console sink gets it; the
#     diagnostic commands' output goes to their session (vty_out)
#
#   check_headers.sh contract <source dir> <header>...
#     the library's public headers name every parameter (no a1..a5), every
#     result code the library answers has a named constant (QMDRV_...), the
#     library's own codes are defined from them, and the uplink link-change
#     entry is declared in a public header and described in the integration
#     guide; that the headers have no undocumented declaration is the docs
#     target's check (doxygen with warnings as errors)
set -euo pipefail

fail() { echo "FAIL: $*"; status=1; }
status=0

compile() {
  local cc=$1 cxx=$2; shift 2
  local pairs=("$cc|$cxx")
  if [[ $("$cc" -dumpmachine) == "$(cc -dumpmachine 2>/dev/null || true)" ]]; then
    command -v clang >/dev/null && command -v clang++ >/dev/null && pairs+=("clang|clang++")
    command -v gcc >/dev/null && command -v g++ >/dev/null && pairs+=("gcc|g++")
  fi
  local headers=() cxx_only=() h
  while [ $# -gt 0 ]; do
    if [ "$1" = -- ]; then shift; cxx_only=("$@"); break; fi
    headers+=("$1"); shift
  done
  set -- "${headers[@]}" "${cxx_only[@]}"
  local tmp n=0 pair c x
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' RETURN
  local -A seen=()
  local incs=() d
  for d in $(for h in "$@"; do dirname "$h"; done | sort -u); do incs+=(-I"$d"); done
  for pair in "${pairs[@]}"; do
    c=${pair%|*}; x=${pair#*|}
    local id
    id="$("$c" --version | head -1)|$("$x" --version | head -1)"
    [ -z "${seen[$id]:-}" ] || continue
    seen[$id]=1
    for h in "$@"; do
      printf '#include "%s"\ntypedef int qmdrv_header_alone;\n' "$(basename "$h")" >"$tmp/alone.c"
      cp "$tmp/alone.c" "$tmp/alone.cpp"
      local only_cxx=0 o
      for o in "${cxx_only[@]}"; do [ "$o" = "$h" ] && only_cxx=1; done
      [ "$only_cxx" = 1 ] || "$c" -std=c11 -pedantic -Wall -Wextra -Werror "${incs[@]}" -c "$tmp/alone.c" -o "$tmp/alone.o" \
        >"$tmp/log" 2>&1 || { cat "$tmp/log"; fail "$(basename "$h") alone is not clean C11 under $c"; }
      "$x" -std=c++17 -pedantic -Wall -Wextra -Werror "${incs[@]}" -c "$tmp/alone.cpp" -o "$tmp/alone.o" \
        >"$tmp/log" 2>&1 || { cat "$tmp/log"; fail "$(basename "$h") alone is not clean C++17 under $x"; }
      n=$((n + 2 - only_cxx))
    done
  done
  [ "$status" -eq 0 ] && echo "$# headers (${#cxx_only[@]} of them C++ only), each alone as C11 and C++17 with -pedantic -Werror: $n compilations, clean"
  return "$status"
}

# Parameter lists of the prototypes and function-pointer types of headers, one a line.
parameter_lists() {
  sed -e 's://.*$::' "$@" | tr '\n' ' ' | sed -e 's:/\*[^*]*\*\+\([^/*][^*]*\*\+\)*/: :g' |
    grep -oE '\([^()]*\)[[:space:]]*(;|__attribute__)' || true
}

contract() {
  local src=$1; shift
  local h placeholders
  placeholders=$(parameter_lists "$@" | grep -nE '[ *](a[0-9]+|arg[0-9]*|param[0-9]*|p[0-9]+)[[:space:]]*[,)]' || true)
  [ -z "$placeholders" ] || fail "placeholder parameter names in the public headers: $placeholders"

  local result=$src/include/qmdrv_switch_result.h code
  [ -f "$result" ] || fail "no qmdrv_switch_result.h"
  # Every code the library's own names stand for, and every literal negative
  # result in its sources, has a public name.
  local codes
  codes=$( { grep -rhoE 'return \(?-[0-9]+\)?;' "$src/src" | grep -oE '[0-9]+'
             grep -hoE '^#define QMDRV_E_[A-Z_]+ \(-[0-9]+\)' "$result" | grep -oE '[0-9]+'; } | sort -un)
  for code in 0 $codes; do
    if [ "$code" = 0 ]; then
      grep -qE '^#define QMDRV_OK 0$' "$result" || fail "no QMDRV_OK 0"
    else
      grep -qE "^#define QMDRV_E_[A-Z_]+ \(-$code\)$" "$result" || fail "result -$code has no named constant"
    fi
  done
  while read -r line; do
    [[ $line =~ ^#define\ SWITCH_(OK|E_[A-Z_]+)\ QMDRV_(OK|E_[A-Z_]+)$ ]] ||
      fail "src/switch_common.h defines a result code by number: $line"
  done < <(grep -E '^#define SWITCH_(OK|E_[A-Z_]+) ' "$src/src/switch_common.h")

  grep -qE 'int32_t switch_set_load_balance_port_link\(uint32_t port, uint32_t \*link\);' "$@" ||
    fail "no public header declares switch_set_load_balance_port_link"
  grep -qF '`switch_set_load_balance_port_link' "$src/docs/integration.md" ||
    fail "docs/integration.md does not describe switch_set_load_balance_port_link"

  [ "$status" -eq 0 ] && echo "$# public headers: parameters named, result codes named ($(echo $codes | wc -w) failure codes), the link-change entry declared and in the guide: OK"
  return "$status"
}

console() {
  local src=$1 hits
  # Writes to a stream the library opened itself (a file a command names) are
  # no console output; a stream write to the console names stdout or stderr.
  hits=$(grep -rnE '(\b|std::)(printf|vprintf|puts|putchar|dprintf|vdprintf|perror|write)[[:space:]]*\(|std::(cout|cerr|clog)|\b(stdout|stderr)\b|STD(OUT|ERR)_FILENO' \
           "$src/src" --include='*.cpp' --include='*.h' | grep -v "^$src/src/switch_common.cpp:" |
         grep -vE '^[^:]+:[0-9]+:[[:space:]]*(//|/?\*)' || true)
  [ -z "$hits" ] || fail "library sources that print around switch_console: $hits"
  local n
  n=$(grep -rlE 'switch_console|SWITCH_TRACE|SWITCH_ERROR_REPORT|SWITCH_PARAM_TRACE' "$src/src" | wc -l)
  [ "$status" -eq 0 ] && echo "every console line of the library goes through switch_console ($n sources print)"
  return "$status"
}

case "${1:-}" in
  compile) shift; [ $# -ge 3 ] || { echo "usage: $0 compile <cc> <c++> <header>..."; exit 2; }; compile "$@" ;;
  console) shift; [ $# -eq 1 ] || { echo "usage: $0 console <source dir>"; exit 2; }; console "$@" ;;
  contract) shift; [ $# -ge 2 ] || { echo "usage: $0 contract <source dir> <header>..."; exit 2; }; contract "$@" ;;
  *) echo "usage: $0 compile|console|contract ..."; exit 2 ;;
esac
