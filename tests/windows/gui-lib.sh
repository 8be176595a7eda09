# Helpers for driving the Windows programs under Wine with xdotool. Sourced
# by the GUI tests; they need DISPLAY (an X server without a window
# manager: an X window's origin is then its dialog's client area).
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=tests/windows/wine-env.sh
source "$here/wine-env.sh"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

[ -n "${DISPLAY:-}" ] || fail "no DISPLAY: run under an X server (scripts/windows-test.sh starts one)"
command -v xdotool >/dev/null || fail "xdotool is not installed"
vz_wine_prefix

# exact_name CAPTION: the pattern xdotool takes for exactly that caption.
exact_name() {
  printf '^%s$' "$(printf '%s' "$1" | sed 's/[][\\.*^$()+?{}|]/\\&/g')"
}

# wait_window CAPTION [SECONDS]: prints the X window of the visible window
# with exactly that caption once it is there.
wait_window() {
  local caption=$1 seconds=${2:-60} window
  for ((i = 0; i < seconds * 5; i++)); do
    window=$(xdotool search --onlyvisible --name "$(exact_name "$caption")" 2>/dev/null | head -n1 || true)
    if [ -n "$window" ]; then
      echo "$window"
      return 0
    fi
    sleep 0.2
  done
  fail "no window \"$caption\" within ${seconds}s"
}

# wait_gone CAPTION [SECONDS]
wait_gone() {
  local caption=$1 seconds=${2:-30}
  for ((i = 0; i < seconds * 5; i++)); do
    xdotool search --onlyvisible --name "$(exact_name "$caption")" >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  fail "window \"$caption\" still open after ${seconds}s"
}

# click_control WINDOW DIALOG_W DIALOG_H X Y W H: clicks the middle of a
# control given in dialog units, scaled by the window's size in pixels.
click_control() {
  local window=$1 dw=$2 dh=$3 x=$4 y=$5 w=$6 h=$7 width height
  eval "$(xdotool getwindowgeometry --shell "$window")"
  width=$WIDTH
  height=$HEIGHT
  xdotool mousemove --window "$window" $(((2 * x + w) * width / (2 * dw))) $(((2 * y + h) * height / (2 * dh)))
  sleep 0.2
  xdotool click 1
}

# probe CAPTION ID...: what the dialog shows (see dialog_probe.cpp).
probe() {
  "$VZ_WINE" "$VZ_DIALOG_PROBE" "$@" | tr -d '\r'
}

# expect_control PROBE_OUTPUT ID STATE TEXT
expect_control() {
  local line
  line=$(printf '%s\n' "$1" | awk -F'\t' -v id="$2" '$1 == id')
  [ "$line" = "$2"$'\t'"$3"$'\t'"$4" ] || fail "control $2: expected \"$3\" \"$4\", got \"${line}\""
}

# expect_focus PROBE_OUTPUT ID: the keyboard focus is on that control (0: the dialog itself)
expect_focus() {
  local focus
  focus=$(printf '%s\n' "$1" | awk -F'\t' '$1 == "focus" { print $2 }')
  [ "$focus" = "$2" ] || fail "focus: expected on $2, got on \"${focus}\""
}

# start_program EXE: runs it in the background, killed if the test fails.
start_program() {
  "$VZ_WINE" "$1" &
  VZ_PROGRAM_PID=$!
  trap 'kill "$VZ_PROGRAM_PID" 2>/dev/null || true' EXIT
}

# expect_exit_code CODE [SECONDS]: the program ends within the time with that code.
expect_exit_code() {
  local expected=$1 seconds=${2:-30} rc=0
  for ((i = 0; i < seconds * 5; i++)); do
    if ! kill -0 "$VZ_PROGRAM_PID" 2>/dev/null; then
      wait "$VZ_PROGRAM_PID" || rc=$?
      trap - EXIT
      [ "$rc" = "$expected" ] || fail "exit code $rc, expected $expected"
      return 0
    fi
    sleep 0.2
  done
  fail "the program did not end within ${seconds}s"
}
