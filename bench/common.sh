# Shared helpers of the benchmark scripts; sourced, not run.

# Seconds since the epoch, and the seconds passed since a value of now().
now() { date +%s.%N; }
since() { awk -v end="$(now)" -v start="$1" 'BEGIN { printf "%.3f", end - start }'; }

# The median of the numbers given.
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

# make_takes FOLDER N: N one-second stereo WAVs take001.wav ... in FOLDER, copies of one made
# with sox, flushed to disk so the write-back stays out of the timings.
make_takes() {
  mkdir -p "$1"
  sox -n -r 44100 -b 16 -c 2 "$1/.one.wav" synth 1 sine 440 sine 660
  for i in $(seq -w 1 "$2"); do cp "$1/.one.wav" "$1/take$i.wav"; done
  rm -f "$1/.one.wav"
  sync
}

# start_xvfb: a private X server for this script, ended when the script exits, which also
# removes $work; sets display to the server's name. Needs $work.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
  for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  display=":$(cat "$work/display")"
}

# quotient A B [DIGITS]: A divided by B, with DIGITS decimals (3 unless given).
quotient() { awk -v a="$1" -v b="$2" -v d="${3:-3}" 'BEGIN { printf "%.*f", d, a / b }'; }

# largest N...: the largest of the whole numbers given.
largest() { printf '%s\n' "$@" | sort -n | tail -1; }
