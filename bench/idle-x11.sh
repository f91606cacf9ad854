#!/usr/bin/env bash
# The idle cost of the clock on a real X server, beside xclock, counting the server's share:
#   bench/idle-x11.sh [BUILD_DIR] [MINUTES] [chimes|quiet] [picom]
# Starts three private Xvfb servers at once: one for `quorvel` (chimes off unless the third
# argument is "chimes"), one for `xclock -digital -update 60`, and an empty one as the
# baseline of what a server costs doing nothing. After a settling pause of at least a minute
# it takes one sample a minute, at half past each minute so that each holds exactly one minute tick, for MINUTES
# minutes (default 5, at least 3; with chimes, rounded up to whole quarters: the tick rule's
# ticks repeat every quarter, so any 15 whole minutes hold one quarter's ticks):
# - CPU of the client and of its server, from /proc/PID/task/*/schedstat (the kernel's run
#   time of every thread, exact where /proc/PID/stat counts in 10 ms ticks); the server's
#   share is its CPU less the empty server's in the same minute;
# - wake-ups of the client over all its threads, those that ended during the run included
#   (threads are polled ten times a second): its voluntary context switches, each the end of
#   one sleep; the involuntary ones (preemptions on a busy machine, no sleep) are counted
#   apart;
# - RSS and PSS of client and server at the end; the server's share is its PSS less the empty
#   server's.
# Steps of the wall clock (settimeofday, NTP) are counted, and the minutes they fall in are
# left out: a step makes quorvel tick again at once, xclock not. Prints min/median/max per
# minute and the ratios of the medians, and the wake-ups against the tick rule's (1,440 ticks
# a day chimes off, 11,817 chimes on, with no alarms). With "picom" as the fourth argument
# every server runs a compositing manager (picom, xrender back end), the empty one included.
# SDL's settings pass through: on a machine without sound, `SDL_AUDIODRIVER=disk
# SDL_DISKAUDIOFILE=/dev/null` plays the chimes to an output paced like a device.
set -euo pipefail
build=${1:-build}
minutes=${2:-5}
mode=${3:-quiet}
compositor=${4:-}
quorvel="$build/quorvel"
[ -x "$quorvel" ] || { echo "idle-x11: $quorvel is not built" >&2; exit 1; }
for tool in Xvfb xclock xsetroot python3; do
  command -v "$tool" >/dev/null || { echo "idle-x11: $tool is missing" >&2; exit 1; }
done
[ "$minutes" -ge 3 ] 2>/dev/null || { echo "idle-x11: at least 3 minutes" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-idle.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# One Xvfb on a free display number; sets $server_pid and $server_display.
start_server() {
  local name=$1
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/$name.display" \
    >"$work/$name.log" 2>&1 &
  server_pid=$!
  pids+=("$server_pid")
  for _ in $(seq 100); do [ -s "$work/$name.display" ] && break; sleep 0.05; done
  [ -s "$work/$name.display" ] || { echo "idle-x11: Xvfb did not start" >&2; exit 1; }
  server_display=":$(tr -d '[:space:]' <"$work/$name.display")"
  DISPLAY=$server_display xsetroot -solid '#305070'
  if [ "$compositor" = picom ]; then
    DISPLAY=$server_display picom --config /dev/null --backend xrender >"$work/$name.picom.log" 2>&1 &
    pids+=("$!")
    sleep 1
  fi
}
if [ "$compositor" = picom ]; then
  command -v picom >/dev/null || { echo "idle-x11: picom is missing" >&2; exit 1; }
fi
start_server quorvel
quorvel_server=$server_pid quorvel_display=$server_display
start_server xclock
xclock_server=$server_pid xclock_display=$server_display
start_server empty
empty_server=$server_pid

mkdir -p "$work/win"
enable=0
[ "$mode" = chimes ] && enable=1
printf '[Midi]\nEnable=%s\n' "$enable" >"$work/win/QUORVEL.INI"

# Its temporary chime files, and what a sound server's client library leaves, go with the run.
DISPLAY=$quorvel_display QUORVEL_WINDIR="$work/win" TMPDIR="$work" "$quorvel" \
  >"$work/quorvel.out" 2>&1 &
quorvel_pid=$!
pids+=("$quorvel_pid")
DISPLAY=$xclock_display xclock -digital -update 60 -geometry +10+10 >"$work/xclock.out" 2>&1 &
xclock_pid=$!
pids+=("$xclock_pid")
sleep 3
for p in "$quorvel_pid" "$xclock_pid"; do
  kill -0 "$p" 2>/dev/null || { echo "idle-x11: a clock ended:" >&2; cat "$work"/*.out >&2; exit 1; }
done

cat >"$work/sample.py" <<'EOF'
import ctypes, glob, os, statistics, sys, threading, time

minutes, chimes = int(sys.argv[1]), sys.argv[2] == "1"
procs = dict(zip(["quorvel", "quorvel_server", "xclock", "xclock_server", "empty_server"],
                 map(int, sys.argv[3:8])))

# Each thread's CPU and switches, as last seen. A thread that ended keeps what it had: the sound
# output's threads live only while a sound plays, seconds inside a minute, and would otherwise
# take their wake-ups with them. Polled ten times a second, so at most the last 0.1 s of an
# ended thread is missed.
seen = {name: {} for name in procs}
seen_lock = threading.Lock()

def poll():
    for name, pid in procs.items():
        for task in glob.glob(f"/proc/{pid}/task/*"):
            try:
                with open(task + "/schedstat") as f:
                    cpu = int(f.read().split()[0])
                with open(task + "/status") as f:
                    status = f.read()
            except OSError:
                continue
            woke = preempted = 0
            for line in status.splitlines():
                if line.startswith("voluntary_ctxt_switches"):
                    woke = int(line.split()[1])
                elif line.startswith("nonvoluntary_ctxt_switches"):
                    preempted = int(line.split()[1])
            with seen_lock:
                seen[name][task] = (cpu, woke, preempted)

def keep_polling():
    while True:
        poll()
        time.sleep(0.1)

def kb(path, key):
    with open(path) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0

def snapshot():
    poll()
    with seen_lock:
        return {name: tuple(sum(t[i] for t in seen[name].values()) for i in range(3))
                for name in procs}

# Steps of the wall clock, with the time each was seen.
steps = []
def watch_steps():
    libc = ctypes.CDLL(None, use_errno=True)
    class TimerValue(ctypes.Structure):  # struct itimerspec
        _fields_ = [("isec", ctypes.c_long), ("insec", ctypes.c_long),
                    ("sec", ctypes.c_long), ("nsec", ctypes.c_long)]
    fd = libc.timerfd_create(0, 0)  # CLOCK_REALTIME
    buf = ctypes.create_string_buffer(8)
    while True:
        when = TimerValue(0, 0, int(time.time()) + 10 * 365 * 86400, 0)
        libc.timerfd_settime(fd, 3, ctypes.byref(when), None)  # ABSTIME | CANCEL_ON_SET
        if libc.read(fd, buf, 8) < 0 and ctypes.get_errno() == 125:  # ECANCELED
            steps.append(time.monotonic())
threading.Thread(target=watch_steps, daemon=True).start()
threading.Thread(target=keep_polling, daemon=True).start()

# Samples from half past a minute to half past the next, the first a whole minute after the
# start: the start's own work (the first capture, its settling, the first sample) is not idle.
start = (int((time.time() + 60 - 30) // 60) + 1) * 60 + 30
if chimes:
    minutes = -(-minutes // 15) * 15
print(f"idle-x11: sampling {minutes} minutes from {time.strftime('%H:%M:%S', time.localtime(start))}",
      flush=True)
time.sleep(max(0, start - time.time()))
samples, skipped = [], 0
before, mono = snapshot(), time.monotonic()
for m in range(minutes):
    time.sleep(max(0, start + 60 * (m + 1) - time.time()))
    after, mono_after = snapshot(), time.monotonic()
    gone = [name for name, pid in procs.items() if not os.path.exists(f"/proc/{pid}")]
    if gone:
        sys.exit(f"idle-x11: {', '.join(gone)} ended during the run")
    if any(mono <= s < mono_after for s in steps):
        skipped += 1
    else:
        samples.append({k: tuple(a - b for a, b in zip(after[k], before[k])) for k in after})
    before, mono = after, mono_after
if not samples:
    sys.exit("idle-x11: every minute held a step of the wall clock")

def row(label, values, unit):
    print(f"  {label:34s} min {min(values):8.3f}  median {statistics.median(values):8.3f}  "
          f"max {max(values):8.3f} {unit}")
    return statistics.median(values)

ms = lambda ns: ns / 1e6
medians = {}
print(f"idle-x11: {len(samples)} minutes sampled, {skipped} left out for {len(steps)} wall-clock steps, "
      f"chimes {'on' if chimes else 'off'}")
for clock in ("quorvel", "xclock"):
    print(clock)
    client = [ms(s[clock][0]) for s in samples]
    server = [ms(s[clock + "_server"][0] - s["empty_server"][0]) for s in samples]
    medians[clock] = {
        "client": row("client CPU", client, "ms/min"),
        "server": row("server CPU less the empty server's", server, "ms/min"),
        "both": row("client + server", [a + b for a, b in zip(client, server)], "ms/min"),
        "wake": row("client wake-ups", [s[clock][1] for s in samples], "/min"),
    }
    row("client preemptions (no wake-up)", [s[clock][2] for s in samples], "/min")
    row("server wake-ups", [s[clock + "_server"][1] for s in samples], "/min")
print("empty Xvfb")
row("CPU", [ms(s["empty_server"][0]) for s in samples], "ms/min")

def memory(pid):
    return kb(f"/proc/{pid}/status", "VmRSS"), kb(f"/proc/{pid}/smaps_rollup", "Pss")
empty_rss, empty_pss = memory(procs["empty_server"])
print(f"memory (kB)            client RSS / PSS     server RSS / PSS    client PSS + server's share")
for clock in ("quorvel", "xclock"):
    crss, cpss = memory(procs[clock])
    srss, spss = memory(procs[clock + "_server"])
    medians[clock]["memory"] = cpss + spss - empty_pss
    print(f"  {clock:20s} {crss:8d} / {cpss:8d}   {srss:8d} / {spss:8d}   {medians[clock]['memory']:8d}")
print(f"  {'empty Xvfb':20s} {'':19s}   {empty_rss:8d} / {empty_pss:8d}")

q, x = medians["quorvel"], medians["xclock"]
ratio = lambda a, b: f"{a / b:.2f}" if b > 0 else "n/a"
print(f"ratios quorvel/xclock (medians): client + server CPU {ratio(q['both'], x['both'])}  "
      f"client CPU {ratio(q['client'], x['client'])}  server CPU {ratio(q['server'], x['server'])}  "
      f"wake-ups {ratio(q['wake'], x['wake'])}  memory with the server's share "
      f"{ratio(q['memory'], x['memory'])}")
rule = 11817 / 1440 if chimes else 1.0
wakes = sum(s["quorvel"][1] for s in samples) / len(samples)
print(f"quorvel's wake-ups: {wakes:.3f} /min on average against the tick rule's {rule:.3f} "
      f"({100 * (wakes / rule - 1):+.1f} %)")
EOF
python3 "$work/sample.py" "$minutes" "$enable" "$quorvel_pid" "$quorvel_server" "$xclock_pid" \
  "$xclock_server" "$empty_server"
