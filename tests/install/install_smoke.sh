#!/usr/bin/env bash
# Smoke test of the installation:
#   install_smoke.sh BUILD_DIR SOURCE_DIR
# Installs the build into a temporary prefix, checks the installed files,
# runs the installed korvu-cli in a temporary home (no --data-dir: the
# install marker must choose the documents folder), and uninstalls with the
# install manifest. Nothing outside the temporary folder is touched; the
# build folder's install_manifest.txt (the record of a real installation)
# is put back as it was.
set -euo pipefail

build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
tmp="$(mktemp -d /tmp/korvu-install.XXXXXX)"
manifest="$build/install_manifest.txt"
saved_manifest=""
if [[ -e "$manifest" ]]; then
  saved_manifest="$tmp/install_manifest.saved"
  cp -p "$manifest" "$saved_manifest"
fi
cleanup() {
  if [[ -n "$saved_manifest" ]]; then cp -p "$saved_manifest" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }
# expect TEXT COMMAND...: "ok: TEXT" when the command succeeds, else a failure.
expect() {
  local text="$1"
  shift
  if "$@"; then ok "$text"; else fail "$text"; fi
}

prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log" >&2; exit 1; }
cp "$manifest" "$tmp/manifest.txt"

# --- The installed files.
ui=0
grep -q '^KORVU_BUILD_UI:BOOL=ON$' "$build/CMakeCache.txt" && ui=1
expected=(bin/korvu-cli share/korvu/install.ini share/korvu/manual/index.html share/korvu/readme.txt
  share/applications/korvu.desktop share/mime/packages/korvu-mime.xml
  share/icons/hicolor/scalable/apps/korvu.svg share/man/man1/korvu.1 share/man/man1/korvu-cli.1
  share/man/man5/korvu.bal.5 share/metainfo/org.korvu.Korvu.metainfo.xml
  share/bash-completion/completions/korvu-cli libexec/korvu/korvu-notify)
for size in 16 24 32 48 64 128 256; do expected+=("share/icons/hicolor/${size}x${size}/apps/korvu.png"); done
((ui)) && expected+=(bin/korvu)
missing=0
for f in "${expected[@]}"; do
  [[ -e "$prefix/$f" ]] || { fail "not installed: $f"; missing=1; }
done
((missing)) || ok "${#expected[@]} files installed"
[[ -e "$prefix/bin/install.ini" ]] && fail "install.ini installed beside the programs"
expect "manual installed whole" diff -r "$source_dir/docs/manual" "$prefix/share/korvu/manual"

if command -v desktop-file-validate >/dev/null; then
  if out="$(desktop-file-validate "$prefix/share/applications/korvu.desktop" 2>&1)" && [[ -z "$out" ]]; then
    ok "desktop entry validates"
  else
    fail "desktop-file-validate: $out"
  fi
else
  echo "SKIP: desktop-file-validate is not installed (package desktop-file-utils)"
fi
# The menu entry starts the installed program by its absolute path.
expect "desktop entry's Exec names $prefix/bin/korvu" \
  grep -q -x -F "Exec=\"$prefix/bin/korvu\" %f" "$prefix/share/applications/korvu.desktop"
if command -v appstreamcli >/dev/null; then
  if out="$(appstreamcli validate --no-net "$prefix/share/metainfo/org.korvu.Korvu.metainfo.xml" 2>&1)"; then
    ok "AppStream metainfo validates"
  else
    fail "appstreamcli validate: $out"
  fi
else
  echo "SKIP: appstreamcli is not installed (package appstream); metainfo not validated"
fi
if command -v xmllint >/dev/null; then
  expect "MIME description is well-formed XML" xmllint --noout "$prefix/share/mime/packages/korvu-mime.xml"
fi
if command -v groff >/dev/null; then
  for page in man1/korvu.1 man1/korvu-cli.1 man5/korvu.bal.5; do
    if out="$(groff -man -Tutf8 -ww -z "$prefix/share/man/$page" 2>&1)" && [[ -z "$out" ]]; then
      ok "man page $page formats without warnings"
    else
      fail "groff on $page: $out"
    fi
  done
fi

# The bash completion, as bash calls it: COMPREPLY for the words typed.
complete_words() {
  local cwd="$1"
  shift
  (cd "$cwd" && HOME="$tmp/home" bash -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _korvu_cli 2>/dev/null
    printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort' _ "$prefix/share/bash-completion/completions/korvu-cli" "$@")
}
mkdir -p "$tmp/complete/data" "$tmp/complete/here"
: >"$tmp/complete/data/Daily.bal"
: >"$tmp/complete/data/Weekly.BAL"
: >"$tmp/complete/here/Local.bal"
: >"$tmp/complete/here/notes.txt"
check_completion() {
  local what="$1" expected="$2"
  shift 2
  local got
  got="$(complete_words "$tmp/complete/here" korvu-cli "$@")"
  if [[ "$got" == "$expected" ]]; then ok "completion: $what"; else fail "completion: $what: got [${got//$'\n'/ }]"; fi
}
check_completion "long options" $'--data-dir\n--drives\n--dry-run' --d
check_completion "lists of the data folder and here" $'Daily.bal\nLocal.bal\nWeekly.BAL' --data-dir "$tmp/complete/data" ""
check_completion "the second parameter" $'/R\n/Rs' Daily.bal /R
check_completion "answers" $'yes,no\nyes,notoall' --answers yes,no
check_completion "no third parameter" "" Daily.bal /r ""

if command -v update-mime-database >/dev/null; then
  expect "MIME database refreshed with *.bal" grep -q ':application/x-korvu-batch:\*\.bal$' "$prefix/share/mime/globs2"
fi

# The execution-level text in the last 8 KiB must survive the installation.
execution_level='="highestAvailable"'
built_programs=("$build/korvu-cli")
((ui)) && built_programs+=("$build/src/ui/korvu")
for built in "${built_programs[@]}"; do
  p="$(basename "$built")"
  if [[ "$(tail -c 8192 "$built" | grep -c -a -F "$execution_level" || true)" == 0 ]]; then
    echo "SKIP: the built $p carries no execution-level text; nothing to compare"
  elif [[ "$(tail -c 8192 "$prefix/bin/$p" | grep -c -a -F "$execution_level" || true)" == 0 ]]; then
    fail "the installed $p lost the execution-level text of its last 8 KiB"
  else
    ok "installed $p keeps its execution-level text"
  fi
done

# --- The installed korvu-cli in a fresh home: the data folder is the
# documents folder + /Korvu, created by the program.
home="$tmp/home"
mkdir -p "$home" "$tmp/tmp" "$tmp/work" "$tmp/jobs" "$tmp/src/sub" "$tmp/dst"
echo alpha >"$tmp/src/a.txt"
echo beta >"$tmp/src/sub/b.txt"
win_tmp="C:${tmp//\//\\}"
printf '%s\r\n' "$win_tmp\\src\\*.* > $win_tmp\\dst /us" >"$tmp/jobs/Tiny.bal"
run_cli() {
  (cd "$tmp/work" && env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" \
    TMPDIR="$tmp/tmp" "$prefix/bin/korvu-cli" "$@" </dev/null >>"$tmp/cli.log" 2>&1)
}
data="$home/Documents/Korvu"

status=0
run_cli "$tmp/jobs/Tiny.bal" /Rs || status=$?
[[ $status == 0 ]] || fail "korvu-cli Tiny.bal /Rs: exit status $status"
expect "data folder ~/Documents/Korvu created" test -d "$data"
expect "the batch run copied" test -f "$tmp/dst/sub/b.txt"
[[ -f "$tmp/jobs/Tiny.txt" ]] || fail "/Rs saved no report beside the list"
for d in bin share/korvu; do
  [[ -e "$prefix/$d/Korvu.ini" || -e "$prefix/$d/Tiny.txt" ]] && fail "korvu-cli wrote into $prefix/$d"
done

# The installed korvu-cli finds its notification helper in
# PREFIX/libexec/korvu: on a private session bus with the fake server of
# the notification test, an unattended run is notified.
fake="$build/korvu_fake_notifications"
if command -v dbus-run-session >/dev/null && [[ -x "$fake" ]]; then
  dbus-run-session -- bash -c '
    "$1" "$2" >"$2.out" &
    fake_pid=$!
    for _ in $(seq 100); do grep -q ready "$2.out" 2>/dev/null && break; sleep 0.1; done
    (cd "$3" && env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$4" DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" \
      TMPDIR="$5" "$6" "$7" /R </dev/null >/dev/null 2>&1)
    kill "$fake_pid"' _ "$fake" "$tmp/notify.rec" "$tmp/work" "$home" "$tmp/tmp" "$prefix/bin/korvu-cli" "$tmp/jobs/Tiny.bal" || true
  expect "installed korvu-cli sent its notification" grep -q $'^Notify\tKorvu\tkorvu\tBackup done\t' "$tmp/notify.rec"
else
  echo "SKIP: dbus-run-session or the fake notification server is missing; installed notification not checked"
fi

# With logging on, a list named without a folder is taken from the data
# folder; the run writes its usage log into Korvu.ini there and saves its
# report beside the list.
mkdir -p "$data"
printf '[Korvu]\r\nSaveLastExecDate=1\r\n' >"$data/Korvu.ini"
cp "$tmp/jobs/Tiny.bal" "$data/Tiny.bal"
echo gamma >"$tmp/src/c.txt"
status=0
run_cli Tiny.bal /Rs || status=$?
[[ $status == 0 ]] || fail "korvu-cli Tiny.bal /Rs in the data folder: exit status $status"
[[ -f "$tmp/dst/c.txt" ]] || fail "the second run copied nothing"
if tr -d '\r' <"$data/Korvu.ini" | grep -q -x -E 'LastExecDate=[0-9]{4}-[0-9]{2}-[0-9]{2}'; then
  ok "usage log written to ~/Documents/Korvu/Korvu.ini"
else
  fail "no usage log in $data/Korvu.ini: $(cat "$data/Korvu.ini")"
fi
expect "report saved in the data folder" test -f "$data/Tiny.txt"

# --- Uninstall with the manifest.
xargs rm -f <"$tmp/manifest.txt"
left=0
while IFS= read -r f; do
  [[ -e "$f" ]] && { fail "left after uninstall: $f"; left=1; }
done <"$tmp/manifest.txt"
((left)) || ok "uninstall removed $(wc -l <"$tmp/manifest.txt") files"

if ((failures)); then
  echo "--- korvu-cli output" >&2
  cat "$tmp/cli.log" >&2
  exit 1
fi
echo "install smoke test passed"
