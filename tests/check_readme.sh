#!/usr/bin/env bash
# Checks the command lines of the README's fenced sh blocks that are cheap to
# check, so that a renamed test, suite, preset or option cannot leave a README
# line that silently does nothing:
#   ctest ... -R PATTERN            the pattern names at least one test
#   <build>/tests/<program> --gtest_filter=F   the program exists, F names a case
#   cmake/ctest --preset P, tools/run-tests.sh P...   the presets exist
#   tools/run-sim.sh / qmdrv_sim --option ...   the simulator knows the options
# Other lines (a fuzzing run, a build of another configuration) are listed as
# not checked.
#
#   check_readme.sh README.md PRESETS_JSON BUILD_DIR "EMULATOR..." QMDRV_SIM CTEST
set -uo pipefail

readme=$1 presets_json=$2 build=$3 emulator=$4 sim=$5 ctest=${6:-ctest}
read -ra emu <<<"$emulator"

failures=0 checked=0
fail() { echo "FAILED: $line: $*"; failures=$((failures + 1)); }

# Words of a command line: quotes group, an unquoted # starts a comment.
split_words() {
    local s=$1 w="" q="" c i have=0
    WORDS=()
    for ((i = 0; i < ${#s}; i++)); do
        c=${s:i:1}
        if [[ -n $q ]]; then
            if [[ $c == "$q" ]]; then q=""; else w+=$c; fi
        elif [[ $c == "'" || $c == '"' ]]; then
            q=$c have=1
        elif [[ $c == '#' && $have == 0 ]]; then
            break
        elif [[ $c == ' ' || $c == $'\t' ]]; then
            if ((have)); then WORDS+=("$w"); w="" have=0; fi
        else
            w+=$c have=1
        fi
    done
    if ((have)); then WORDS+=("$w"); fi
}

have_preset() { grep -q "\"name\": \"$1\"" "$presets_json"; }

sim_help=$("${emu[@]}" "$sim" --help 2>&1)

check_command() {
    local -a w=("$@")
    local cmd=${w[0]} i
    case $cmd in
    ctest | cmake)
        local did=0
        for ((i = 1; i < ${#w[@]}; i++)); do
            case ${w[i]} in
            --preset)
                have_preset "${w[i + 1]:-}" || fail "no preset ${w[i + 1]:-}"
                did=1 ;;
            -R)
                local n
                n=$("$ctest" --test-dir "$build" -N -R "${w[i + 1]:-}" 2>/dev/null | sed -n 's/^Total Tests: //p')
                [[ ${n:-0} -ge 1 ]] || fail "-R '${w[i + 1]:-}' names no test"
                did=1 ;;
            -S | -B) did=0; return 1 ;;  # a configuration of its own: not cheap
            esac
        done
        ((did)) || return 1 ;;
    */tests/*)
        local prog=$build/tests/${cmd##*/}
        [[ -x $prog ]] || { fail "no test program ${cmd##*/}"; return 0; }
        for ((i = 1; i < ${#w[@]}; i++)); do
            if [[ ${w[i]} == --gtest_filter=* ]]; then
                local n
                n=$("${emu[@]}" "$prog" --gtest_list_tests "${w[i]}" 2>/dev/null | grep -c '^  ')
                [[ $n -ge 1 ]] || fail "${w[i]} names no test case"
            fi
        done ;;
    tools/run-tests.sh)
        [[ -x $cmd || -f $cmd ]] || fail "no $cmd"
        for ((i = 1; i < ${#w[@]}; i++)); do have_preset "${w[i]}" || fail "no preset ${w[i]}"; done ;;
    tools/run-sim.sh | */qmdrv_sim | qmdrv_sim)
        [[ $cmd != tools/* || -f $cmd ]] || fail "no $cmd"
        for ((i = 1; i < ${#w[@]}; i++)); do
            if [[ ${w[i]} == --* ]] && ! grep -q -- "^  ${w[i]}\b" <<<"$sim_help"; then
                fail "qmdrv_sim has no option ${w[i]}"
            fi
        done ;;
    *) return 1 ;;
    esac
    return 0
}

cd "$(dirname "$readme")" || exit 1
in_block=0 pending=""
while IFS= read -r raw || [[ -n $raw ]]; do
    if [[ $raw =~ ^\`\`\` ]]; then
        if ((in_block)); then in_block=0; elif [[ $raw == '```sh' ]]; then in_block=1; fi
        continue
    fi
    ((in_block)) || continue
    if [[ $raw == *\\ ]]; then pending+="${raw%\\} "; continue; fi
    line="$pending$raw" pending=""
    split_words "$line"
    ((${#WORDS[@]})) || continue
    # commands joined by && or ; are checked one by one
    part=() any=0 all=1
    for word in "${WORDS[@]}" "&&"; do
        if [[ $word == "&&" || $word == ";" ]]; then
            if ((${#part[@]})); then
                if check_command "${part[@]}"; then any=1; else all=0; fi
            fi
            part=()
        else
            part+=("$word")
        fi
    done
    if ((any)); then checked=$((checked + 1)); fi
    if ((all)); then echo "checked: $line"; else echo "not checked (not cheap): $line"; fi
done <"$readme"

echo "$checked README lines checked, $failures failures"
[[ $checked -gt 0 && $failures -eq 0 ]]
