#!/usr/bin/env bash
# The idle cost of the clock on a real X server, beside xclock:
#   bench/idle-x11.sh [BUILD_DIR] [SECONDS] [chimes|quiet] [picom]
# Starts a private Xvfb (a free display number), runs `quorvel` (chimes off unless the third
# argument is "chimes") and `xclock -digital -update 60` side by side, not overlapping, and
# after a settling pause measures for SECONDS (default 120, at least 120 for the report):
# CPU per minute (the kernel's run time of every thread, /proc/PID/task/*/schedstat, which is
# exact where /proc/PID/stat counts in 10 ms ticks), wake-ups per minute (voluntary and
# involuntary context switches of every thread, /proc/PID/task/*/status), resident memory,
# the Xvfb server's CPU per minute, and the start-up time from exec to the first frame (the
# program's first top-level window mapped), with the ratios quorvel/xclock, and the number of
# wall-clock steps seen meanwhile (each costs quorvel two wake-ups, xclock none). With
# "picom" as the fourth argument both run on a compositing desktop (picom, xrender back end).
set -euo pipefail
build=${1:-build}
secs=${2:-120}
mode=${3:-quiet}
compositor=${4:-}
quorvel="$build/quorvel"
[ -x "$quorvel" ] || { echo "idle-x11: $quorvel is not built" >&2; exit 1; }
for tool in Xvfb xclock xsetroot python3; do
  command -v "$tool" >/dev/null || { echo "idle-x11: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-idle.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
xvfb=$!
pids+=("$xvfb")
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "idle-x11: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
xsetroot -solid '#305070'
if [ "$compositor" = picom ]; then
  command -v picom >/dev/null || { echo "idle-x11: picom is missing" >&2; exit 1; }
  picom --config /dev/null --backend xrender >"$work/picom.log" 2>&1 &
  pids+=("$!")
  sleep 1
fi

mkdir -p "$work/win"
enable=0
[ "$mode" = chimes ] && enable=1
printf '[Midi]\nEnable=%s\n' "$enable" >"$work/win/QUORVEL.INI"
export QUORVEL_WINDIR="$work/win"

# Starts a program and reports its pid and the milliseconds from exec to the first map of a
# new top-level window, watched through the X connection (MapNotify on the root).
cat >"$work/first_frame.py" <<'EOF'
import ctypes, os, select, subprocess, sys, time
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x.XPending.argtypes = [ctypes.c_void_p]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x.XConnectionNumber.argtypes = [ctypes.c_void_p]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
d = x.XOpenDisplay(None)
x.XSelectInput(d, x.XDefaultRootWindow(d), 1 << 19)  # SubstructureNotifyMask
x.XSync(d, 0)
ev = (ctypes.c_long * 24)()
t0 = time.monotonic()
child = subprocess.Popen(sys.argv[1:], start_new_session=True,
                         stdout=subprocess.DEVNULL, stderr=open(os.environ.get("LOG", "/dev/null"), "w"))
fd = x.XConnectionNumber(d)
ms = -1
while time.monotonic() - t0 < 10 and ms < 0:
    while x.XPending(d):
        x.XNextEvent(d, ev)
        if ctypes.cast(ev, ctypes.POINTER(ctypes.c_int))[0] == 19:  # MapNotify
            ms = (time.monotonic() - t0) * 1000
            break
    if ms < 0:
        select.select([fd], [], [], 0.05)
print(child.pid, "%.1f" % ms)
EOF

start() { LOG="$work/$1.log" python3 "$work/first_frame.py" "${@:2}"; }
read -r xclock_pid xclock_ms < <(start xclock xclock -digital -update 60 -geometry +10+10)
pids+=("$xclock_pid")
read -r quorvel_pid quorvel_ms < <(start quorvel "$quorvel")
pids+=("$quorvel_pid")
kill -0 "$quorvel_pid" 2>/dev/null || { echo "idle-x11: quorvel ended:" >&2; cat "$work/quorvel.log" >&2; exit 1; }

cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {print s + 0}'; }
wakeups() {
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^(voluntary|nonvoluntary)_ctxt_switches/ {s += $2} END {print s + 0}'
}
involuntary() {
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^nonvoluntary_ctxt_switches/ {s += $2} END {print s + 0}'
}
rss_kb() { awk '/^VmRSS/ {print $2}' /proc/"$1"/status; }

sleep 5  # past start-up
declare -A cpu0 wake0 forced0
for p in "$quorvel_pid" "$xclock_pid" "$xvfb"; do
  cpu0[$p]=$(cpu_ns "$p")
  wake0[$p]=$(wakeups "$p")
  forced0[$p]=$(involuntary "$p")
done
# Steps of the wall clock (settimeofday, clock_settime, NTP steps) reach quorvel as a time
# change, which costs it two wake-ups (the notice and the prompt re-tick); count them so that
# a run on a busy machine can be read.
cat >"$work/steps.py" <<'EOF'
import ctypes, sys, time
libc = ctypes.CDLL(None, use_errno=True)
class TimerValue(ctypes.Structure):
    _fields_ = [("isec", ctypes.c_long), ("insec", ctypes.c_long),
                ("sec", ctypes.c_long), ("nsec", ctypes.c_long)]
fd = libc.timerfd_create(0, 0)  # CLOCK_REALTIME
steps = 0
buf = ctypes.create_string_buffer(8)
while True:
    when = TimerValue(0, 0, int(time.time()) + 10 * 365 * 86400, 0)
    libc.timerfd_settime(fd, 3, ctypes.byref(when), None)  # ABSTIME | CANCEL_ON_SET
    if libc.read(fd, buf, 8) < 0 and ctypes.get_errno() == 125:  # ECANCELED
        steps += 1
        with open(sys.argv[1], "w") as f:
            f.write(str(steps))
EOF
echo 0 >"$work/steps"
python3 "$work/steps.py" "$work/steps" &
pids+=("$!")
t0=$(date +%s.%N)
sleep "$secs"
t1=$(date +%s.%N)
steps=$(cat "$work/steps")
minutes=$(awk -v a="$t0" -v b="$t1" 'BEGIN {print (b - a) / 60}')

report() {
  local name=$1 pid=$2 ms=$3
  local cpu wake forced rss
  cpu=$(awk -v a="${cpu0[$pid]}" -v b="$(cpu_ns "$pid")" -v m="$minutes" 'BEGIN {printf "%.3f", (b - a) / 1e6 / m}')
  wake=$(awk -v a="${wake0[$pid]}" -v b="$(wakeups "$pid")" -v m="$minutes" 'BEGIN {printf "%.2f", (b - a) / m}')
  forced=$(awk -v a="${forced0[$pid]}" -v b="$(involuntary "$pid")" -v m="$minutes" 'BEGIN {printf "%.2f", (b - a) / m}')
  rss=$(rss_kb "$pid")
  printf '%-8s cpu %8s ms/min   wake-ups %6s /min (%s involuntary)   rss %6.1f MB   first frame %6s ms\n' \
    "$name" "$cpu" "$wake" "$forced" "$(awk -v k="$rss" 'BEGIN {print k / 1024}')" "$ms"
  eval "${name}_cpu=$cpu ${name}_wake=$wake ${name}_rss=$rss ${name}_first=$ms"
}
echo "idle-x11: $DISPLAY, $(awk -v m="$minutes" 'BEGIN {printf "%.2f", m}') minutes, chimes $([ "$enable" = 1 ] && echo on || echo off)"
report quorvel "$quorvel_pid" "$quorvel_ms"
report xclock "$xclock_pid" "$xclock_ms"
xvfb_cpu=$(awk -v a="${cpu0[$xvfb]}" -v b="$(cpu_ns "$xvfb")" -v m="$minutes" 'BEGIN {printf "%.3f", (b - a) / 1e6 / m}')
echo "Xvfb     cpu $xvfb_cpu ms/min (both clients together)"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "n/a"}'; }
echo "wall-clock steps during the run: $steps ($(awk -v n="$steps" -v m="$minutes" 'BEGIN {printf "%.2f", n / m}') /min); quorvel's wake-ups less two per step: $(awk -v w="$quorvel_wake" -v n="$steps" -v m="$minutes" 'BEGIN {printf "%.2f", w - 2 * n / m}') /min"
echo "ratios quorvel/xclock: cpu $(ratio "$quorvel_cpu" "$xclock_cpu")  wake-ups $(ratio "$quorvel_wake" "$xclock_wake")  rss $(ratio "$quorvel_rss" "$xclock_rss")  first frame $(ratio "$quorvel_first" "$xclock_first")"
