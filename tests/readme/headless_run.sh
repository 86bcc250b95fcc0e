#!/usr/bin/env bash
# The README's commands from one fresh copy of the tree, each run twice in a row inside
# scripts/test-env: a configure in one run's private HOME must leave a build that the next run
# (whose HOME is another) can still build, and the headless `make run` must reach the sign-in page
# both times. The run reuses an already built folder, so nothing is compiled here.
#   tests/readme/headless_run.sh SOURCE_DIR BUILT_FOLDER
# Then a port already held must be named in one line. Exit 77 (skipped) when port 8080, where
# `make run` puts the stand-in, is held by someone else.
set -euo pipefail
source_dir=$(cd "${1:?usage: headless_run.sh SOURCE_DIR BUILT_FOLDER}" && pwd)
built=$(cd "${2:?usage: headless_run.sh SOURCE_DIR BUILT_FOLDER}" && pwd)
test_env=$source_dir/scripts/test-env

work=$(mktemp -d "${TMPDIR:-/tmp}/norvalesk-readme.XXXXXXXX")
run_pid=""
cleanup() {
  if [ -n "$run_pid" ]; then kill -TERM "$run_pid" 2>/dev/null || true; wait "$run_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A fresh clone of the tree as it stands: its tracked and unignored files, with the npm packages
# scripts/setup installed linked in (setup checks them against the lock files and keeps them).
clone=$work/clone
mkdir -p "$clone"
if ! git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "skipped: $source_dir is not a git clone" >&2
  exit 77
fi
git -C "$source_dir" ls-files -z -co --exclude-standard | (cd "$source_dir" && tar --null -T - -cf -) | tar -xf - -C "$clone"
for folder in web tests/service; do
  [ -d "$source_dir/$folder/node_modules" ] && cp -al "$source_dir/$folder/node_modules" "$clone/$folder/"
done

# 1. `make configure` in one run, then the build's whole graph checked in another run: nothing the
#    first run's private folders held may be an input of the build.
"$test_env" -- make -s -C "$clone" configure BUILD="$work/configured" >"$work/configure.log" 2>&1 \
  || { cat "$work/configure.log" >&2; fail "make configure inside scripts/test-env failed"; }
if grep -l "norvalesk-env\." "$work/configured/CMakeCache.txt" "$work/configured/build.ninja"; then
  fail "the configured build names a folder of scripts/test-env's run: $(grep -ho "[^ ;\"]*norvalesk-env\.[^ ;\"]*" "$work/configured/build.ninja" "$work/configured/CMakeCache.txt" | head -n1)"
fi
# Every file outside the build that the program is linked from must still be there in the next run.
missing=$("$test_env" -- bash -c '
  ninja -C "$1" -t query norvalesk | awk '"'"'/^  input:/ { inputs = 1; next } /^  [a-z]+:/ { inputs = 0 }
    inputs && $NF ~ /^\// && index($NF, dir "/") != 1 { print $NF }'"'"' dir="$1" | while read -r input; do
    [ -e "$input" ] || echo "$input"
  done' inputs "$work/configured")
[ -z "$missing" ] || fail "the build configured in an earlier run needs files that are gone: $missing"

# 2. A port already held: one line that names the holder and the way to run elsewhere, and no start.
held_log=$work/held.log
node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => console.log(s.address().port))' >"$held_log" &
holder_pid=$!
for _ in $(seq 1 100); do grep -q '^[0-9]' "$held_log" && break; sleep 0.1; done
held_port=$(head -n1 "$held_log")
status=0
PORT=$held_port bash "$clone/scripts/run-dev" "$built" >"$work/taken.log" 2>&1 || status=$?
kill "$holder_pid" 2>/dev/null || true
[ "$status" -ne 0 ] || fail "run-dev started although port $held_port was held"
[ "$(wc -l <"$work/taken.log")" -eq 1 ] && grep -q "port $held_port is taken by node (pid $holder_pid" "$work/taken.log" \
  && grep -q "make run PORT=" "$work/taken.log" \
  || { cat "$work/taken.log" >&2; fail "a held port was not reported in one line naming its holder"; }
echo "a held port is reported: $(cat "$work/taken.log")"

# 3. The README's headless run, twice, each time until the sign-in page has asked the stand-in
#    something (its requests carry the application's origin), then ended as Ctrl+C would.
if holder=$(ss -Hltnp 'sport = :8080' 2>/dev/null) && [ -n "$holder" ]; then
  echo "skipped: port 8080 is held: $holder" >&2
  exit 77
fi
for attempt in 1 2; do
  log=$work/run-$attempt.log
  "$test_env" --wm --verbose -- make -C "$clone" run RUN_BUILD="$built" >"$log" 2>&1 &
  run_pid=$!
  reached=0
  for _ in $(seq 1 600); do
    if curl -sf --max-time 5 http://127.0.0.1:8080/__stand-in/requests 2>/dev/null | grep -q 'norvalesk://localhost'; then
      reached=1
      break
    fi
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.5
  done
  kill -TERM "$run_pid" 2>/dev/null || true
  wait "$run_pid" 2>/dev/null || true
  run_pid=""
  [ "$reached" -eq 1 ] || { tail -n 20 "$log" >&2; fail "run $attempt of the README's headless command did not reach the sign-in page"; }
  echo "run $attempt reached the sign-in page"
done

