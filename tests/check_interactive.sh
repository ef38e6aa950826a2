#!/usr/bin/env bash
# The simulator's shell in a real terminal (a tmux pane): "?" lists what may
# come next as the key is typed, Tab completes keywords, Ctrl-C cancels the
# line without ending the program, Up recalls the last line, Ctrl-D leaves,
# and the history is kept in the home directory.  Exit status 77 (skipped)
# when tmux is missing or line editing is not built in.
#
#   check_interactive.sh QMDRV_SIM LINE_EDITING(ON|OFF)
set -uo pipefail

sim=$1 editing=$2
if [[ $editing != ON ]]; then
    echo "line editing is not built in this build (no libedit): the interactive test is skipped"
    exit 77
fi
if ! command -v tmux >/dev/null 2>&1; then
    echo "tmux is not installed (tools/deps.sh installs it): the interactive test is skipped"
    exit 77
fi

unset TMUX
dir=$(mktemp -d)
sock=$dir/tmux.sock
tmx() { tmux -S "$sock" "$@"; }
cleanup() { tmx kill-server >/dev/null 2>&1; rm -rf "$dir"; }
trap cleanup EXIT

screen() { tmx capture-pane -p -J -S - 2>/dev/null; }
# Waits (up to 20 s) until the screen holds the text N times (default once).
wait_for() {
    local text=$1 times=${2:-1} i
    for ((i = 0; i < 400; i++)); do
        if [[ $(screen | grep -cF -- "$text") -ge $times ]]; then return 0; fi
        sleep 0.05
    done
    echo "FAILED: the screen never showed \"$text\" ($times times):"
    screen
    exit 1
}

tmx -f /dev/null new-session -d -x 120 -y 60 "env HOME=$dir TERM=screen $sim --quiet; sleep 30" || exit 1
wait_for "card# "

# "?" lists the next words without Enter, and the line stays as typed.
tmx send-keys "show onu " "?"
wait_for "  shaper  Shaper"
wait_for "card# show onu " 2

# Ctrl-C cancels the line; the program goes on.
tmx send-keys C-c
wait_for "card# show onu ^C"
tmx send-keys "show version" Enter
wait_for "switch driver"

# Tab completes a unique prefix, and a keyword after it.
tmx send-keys "sh" Tab "sw" Tab "tem" Tab Enter
wait_for "card# show switch temperature"
wait_for "switch temperature: 45"

# Up recalls the last line.
tmx send-keys Up Enter
wait_for "switch temperature: 45" 2

# Ctrl-D leaves; the history stays in the home directory.
tmx send-keys C-d
for ((i = 0; i < 400; i++)); do
    [[ -f $dir/.qmdrv_sim_history ]] && grep -q 'show.040switch.040temperature' "$dir/.qmdrv_sim_history" && break
    sleep 0.05
done
if ! grep -q 'show.040switch.040temperature$' "$dir/.qmdrv_sim_history" 2>/dev/null; then
    echo "FAILED: no history in $dir/.qmdrv_sim_history"
    cat "$dir/.qmdrv_sim_history" 2>/dev/null
    exit 1
fi
echo "?, Tab, Ctrl-C, Up, Ctrl-D and the history file work"
