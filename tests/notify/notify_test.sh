#!/usr/bin/env bash
# The notification at the end of an unattended run, on a private session
# bus with a fake notification server (fake_notifications.cc):
#   notify_test.sh KORVU_CLI FAKE_NOTIFICATIONS
# Cases: /Rs done (report offered, a click opens it with xdg-open), /Rs with
# errors (the count, urgent), /R (no report, no action), /r (attended: no
# notification), a click forged by another program on the bus (ignored),
# and no session bus (nothing, at once). Exits 77 (skipped)
# when dbus-run-session is not installed.
set -euo pipefail

cli="$1"
fake="$2"
if ! command -v dbus-run-session >/dev/null || ! command -v dbus-daemon >/dev/null; then
  echo "SKIP: dbus-run-session is not installed (package dbus-daemon); notification test not run"
  exit 77
fi

# The cases that need the bus run inside dbus-run-session: this script
# again, with the word "inside" and the same temporary folder.
inside=0
if [[ "${3:-}" == inside ]]; then
  inside=1
  tmp="$KORVU_TEST_TMP"
else
  tmp="$(mktemp -d /tmp/korvu-notify.XXXXXX)"
fi
cleanup() {
  [[ -n "${fake_pid:-}" ]] && kill "$fake_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }

record="$tmp/record.txt"
if ((!inside)); then
  mkdir -p "$tmp/home" "$tmp/data" "$tmp/src" "$tmp/dst" "$tmp/bin" "$tmp/run"
  echo alpha >"$tmp/src/a.txt"
  win_tmp="C:${tmp//\//\\}"
  printf '%s\r\n' "$win_tmp\\src\\*.* > $win_tmp\\dst /us" >"$tmp/data/Tiny.bal"
  printf '%s\r\n' "$win_tmp\\missing\\*.* > $win_tmp\\dst /us" >"$tmp/data/Broken.bal"
  # xdg-open as a click would start it: records what it was asked to open.
  printf '#!/bin/sh\nprintf "%%s\\n" "$@" >>"%s/opened.txt"\n' "$tmp" >"$tmp/bin/xdg-open"
  chmod +x "$tmp/bin/xdg-open"

  export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_DATA_HOME="$tmp/home/.local/share"
  export XDG_RUNTIME_DIR="$tmp/run" KORVU_FSTAB="$tmp/fstab" PATH="$tmp/bin:$PATH"
  : >"$tmp/fstab"
fi

# wait_for FILE PATTERN: up to 10 s for a line of FILE to match PATTERN.
wait_for() {
  for _ in $(seq 100); do
    grep -q -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# run_cli ARGS...: korvu-cli on the data folder; its exit status in $status.
run_cli() {
  status=0
  "$cli" --data-dir "$tmp/data" "$@" </dev/null >"$tmp/out.txt" 2>"$tmp/err.txt" || status=$?
}

if ((!inside)); then
  # No session bus: nothing is sent and the run is not held up.
  no_bus_status="$(
    unset DBUS_SESSION_BUS_ADDRESS
    run_cli Tiny.bal /Rs
    echo "$status"
  )"
  [[ $no_bus_status == 0 ]] || fail "no bus: exit status $no_bus_status"
  [[ -e "$record" ]] && fail "no bus: something was recorded"
  ok "without a session bus the run stays quiet"
  export KORVU_TEST_TMP="$tmp"
  exec dbus-run-session -- bash "$0" "$cli" "$fake" inside
fi

"$fake" "$record" >"$tmp/fake.out" &
fake_pid=$!
wait_for "$tmp/fake.out" '^ready$' || { echo "FAIL: the fake notification server did not start" >&2; exit 1; }

# check_notify CASE ARGS... -- EXPECTED-RECORD-LINE: runs korvu-cli and
# compares the last Notify record with the expected line.
check_notify() {
  local what="$1"
  shift
  local args=()
  while [[ "$1" != -- ]]; do args+=("$1"); shift; done
  local expected="$2"
  local before=0
  [[ -e "$record" ]] && before=$(wc -l <"$record")
  run_cli "${args[@]}"
  local after=0
  [[ -e "$record" ]] && after=$(wc -l <"$record")
  if [[ -z "$expected" ]]; then
    if ((after == before)); then ok "$what: no notification"; else fail "$what: notified: $(tail -1 "$record")"; fi
    return
  fi
  if ((after != before + 1)); then
    fail "$what: $((after - before)) notifications (status $status, stderr: $(cat "$tmp/err.txt"))"
    return
  fi
  local got
  got="$(tail -1 "$record")"
  if [[ "$got" == "$expected" ]]; then ok "$what"; else fail "$what: got      [$got]"$'\n'"      expected [$expected]"; fi
}

tab=$'\t'
check_notify "/Rs done" Tiny.bal /Rs -- \
  "Notify${tab}Korvu${tab}korvu${tab}Backup done${tab}Tiny.bal\\nReport: Tiny.txt${tab}default,Open report${tab}1"
[[ $status == 0 ]] || fail "/Rs done: exit status $status"
check_notify "/Rs with errors" Broken.bal /Rs -- \
  "Notify${tab}Korvu${tab}korvu${tab}Backup done with errors — 1 error${tab}Broken.bal\\nReport: Broken.txt${tab}default,Open report${tab}2"
[[ $status == 1 ]] || fail "/Rs with errors: exit status $status"
check_notify "/R: no report to open" Tiny.bal /R -- \
  "Notify${tab}Korvu${tab}korvu${tab}Backup done${tab}Tiny.bal${tab}${tab}1"
check_notify "/r is attended" Tiny.bal /r -- ""
check_notify "/l is a preview" Tiny.bal /l -- ""

# A click on the notification opens the saved report.
rm -f "$tmp/opened.txt"
touch "$record.click"
check_notify "/Rs clicked" Tiny.bal /Rs -- \
  "Notify${tab}Korvu${tab}korvu${tab}Backup done${tab}Tiny.bal\\nReport: Tiny.txt${tab}default,Open report${tab}1"
if wait_for "$tmp/opened.txt" .; then
  if [[ "$(cat "$tmp/opened.txt")" == "$tmp/data/Tiny.txt" ]]; then
    ok "the click opened the report"
  else
    fail "the click opened: $(cat "$tmp/opened.txt")"
  fi
else
  fail "the click opened nothing"
fi

# A click sent by another program on the bus, not by the server that
# shows the notification, opens nothing.
rm -f "$tmp/opened.txt" "$record.click"
touch "$record.forge"
check_notify "/Rs with a forged click" Tiny.bal /Rs -- \
  "Notify${tab}Korvu${tab}korvu${tab}Backup done${tab}Tiny.bal\\nReport: Tiny.txt${tab}default,Open report${tab}1"
sleep 1.5
if [[ -e "$tmp/opened.txt" ]]; then
  fail "the forged click opened: $(cat "$tmp/opened.txt")"
else
  ok "a click from another sender is ignored"
fi
rm -f "$record.forge"

# The helper is gone once the notification was closed or clicked.
sleep 0.5
if pgrep -f "korvu-notify.*$tmp" >/dev/null; then
  fail "a korvu-notify helper is still waiting"
fi

if ((failures)); then exit 1; fi
echo "notification test passed"
