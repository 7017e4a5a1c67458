#!/usr/bin/env bash
# Starts the program the way `make run` does (the program `make run` executes, no arguments) on a
# private Xvfb, as a new user with an empty home, and waits for its window to be mapped.
#   run_program_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir="$1"
build_dir="$2"

# The tools whose words are read here speak the C locale whatever the desktop's language (gettext
# follows LANGUAGE in any locale but plain C); the program itself keeps the desktop's.
in_c_locale() { env -u LANGUAGE LC_ALL=C "$@"; }

# The program `make run` starts.
program=$(in_c_locale make -s -n -C "$source_dir" run BUILD_DIR="$build_dir" | grep -o "[^ ;]*/zorvella" | tail -n 1)
case "$program" in
  /*) ;;
  *) program="$source_dir/$program" ;;
esac
[ -x "$program" ] || { echo "make run would start '$program', which is not built"; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# -noreset, as the window tests start it: the server does not start over each time its last
# client (the probe below) leaves.
Xvfb -displayfd 3 -screen 0 1400x1000x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 300); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
display=":$(tr -d '\n' <"$work/display")"
[ "$display" != ":" ] || { kill -0 "$xvfb_pid" 2>/dev/null || xvfb_pid=""; echo "Xvfb did not start"; exit 77; }
# The program is started only once the display takes connections.
for _ in $(seq 1 200); do
  xwininfo -display "$display" -root >/dev/null 2>&1 && break
  # An ended child's pid is no longer ours to signal (another process may have it now).
  kill -0 "$xvfb_pid" 2>/dev/null || { xvfb_pid=""; echo "Xvfb ended:"; cat "$work/xvfb.log"; exit 1; }
  sleep 0.1
done

mkdir -p "$work/home"
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME HOME="$work/home" DISPLAY="$display" \
  QT_QPA_PLATFORM=xcb PULSE_SERVER="unix:$work/no-sound-server" "$program" >"$work/log" 2>&1 &
program_pid=$!

for _ in $(seq 1 1200); do
  if ! kill -0 "$program_pid" 2>/dev/null; then
    program_pid=""
    echo "the program ended before showing its window:"; cat "$work/log"; echo "Xvfb said:"; cat "$work/xvfb.log"; exit 1
  fi
  if in_c_locale xwininfo -display "$display" -root -tree 2>/dev/null | grep -q '"Zorvella"'; then
    geometry=$(in_c_locale xwininfo -display "$display" -name Zorvella | grep -E "Width|Height" | tr -s ' ' | tr '\n' ' ')
    echo "window shown:$geometry"
    exit 0
  fi
  sleep 0.1
done
echo "no Zorvella window within two minutes:"; cat "$work/log"
exit 1
