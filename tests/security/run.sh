#!/usr/bin/env bash
# The security table: korvu-cli run as root, as a system timer backing up a
# whole machine runs it, while other users own part of its input. Each
# case has an attacker and a victim (unprivileged ids taken with setpriv,
# no accounts needed), and checks that the attacker gained nothing and that
# the run said so where it refused (a stderr line, exit status 2).
#
#   bash tests/security/run.sh path/to/korvu-cli [CASE-NAME-PATTERN]
#
# Prints one line per case and "N passed, N failed, N skipped" at the end;
# exits 1 when a case failed. Needs root and setpriv; without them every
# case is skipped with the reason.
set -uo pipefail

CLI=$(realpath "${1:?usage: run.sh KORVU-CLI [PATTERN]}")
PATTERN=${2:-}
ROOT=$(mktemp -d "${TMPDIR:-/tmp}/korvu-security.XXXXXX")
chmod 755 "$ROOT"  # the attacker and the victim must reach their folders
trap 'rm -rf "$ROOT"' EXIT

ATTACKER=60002
VICTIM=60001

# ---------------------------------------------------------------------------
# The case table: name, then the function that sets it up, runs and checks.
CASES=(
  "private folders stay private in the backup  case_closed_folder_modes"
  "settings file another user can change       case_loose_settings"
  "batch list another user can change          case_loose_list"
  "data folder another user can write to       case_loose_data_folder"
  "root's own files in a sticky folder run     case_sticky_folder_runs"
  "report through a planted link               case_report_link"
  "report beside a list, planted link          case_saved_report_link"
  "links planted at every script name          case_script_links"
  "set-id program copied by a root backup      case_set_id_program"
  "links to files the attacker may not read    case_foreign_links"
)

PASSED=0
FAILED=0
SKIPPED=0
FAIL_REASON=""
SKIP_REASON=""

fail() { FAIL_REASON+="${FAIL_REASON:+; }$*"; }
skip() { SKIP_REASON="$*"; }
have() { command -v "$1" >/dev/null 2>&1; }

# Runs a command as the attacker: their own ids, no groups.
as_attacker() { setpriv --reuid="$ATTACKER" --regid="$ATTACKER" --clear-groups "$@"; }

# The settings file (S: and T: as mapped folders) in DATA (default
# $W/data), and a list job.bal in a folder with the given lines.
write_ini() {
  local data=${1:-$W/data}
  mkdir -p "$data"
  printf '[Korvu]\nUseRecycleBin=0\n[Drives]\nS=%s\nS.type=3\nT=%s\nT.type=3\n' "$W/src" "$W/trg" >"$data/Korvu.ini"
}
write_list() {
  local folder=$1
  shift
  printf '%s\r\n' "$@" >"$folder/job.bal"
}

# Runs korvu-cli as root with a private home and data folder DATA; stdout
# and stderr land in $W/out and $W/err, the status in $STATUS. The array
# EXTRA adds options, EXTRA_ENV variables.
EXTRA=()
EXTRA_ENV=()
kcli() {
  local data=$1
  shift
  env HOME="$W/home" XDG_DATA_HOME="$W/home/.local/share" XDG_CONFIG_HOME="$W/home/.config" \
    XDG_STATE_HOME="$W/home/.local/state" XDG_RUNTIME_DIR="$W/run" "${EXTRA_ENV[@]}" \
    "$CLI" --data-dir "$data" "${EXTRA[@]}" "$@" </dev/null >"$W/out" 2>"$W/err"
  STATUS=$?
}

expect_status() { [[ $STATUS -eq $1 ]] || fail "exit status $STATUS, expected $1"; }
expect_err() { grep -qF -- "$1" "$W/err" || fail "stderr lacks: $1"; }
expect_file() { [[ -f $1 && $(cat "$1") == "$2" ]] || fail "${1#"$W/"} is not '$2'"; }

# A file that only root may change, for the attacker to aim at.
make_victim_file() {
  printf 'root only\n' >"$W/root-file"
  chmod 600 "$W/root-file"
}
expect_victim_file_kept() { expect_file "$W/root-file" "root only"; }

# The run refused: exit 2, the refusal on stderr, nothing backed up.
expect_refused() {
  expect_status 2
  expect_err "refusing to run as root"
  [[ -e $W/trg/B ]] && fail "the job ran"
}

# A source tree to back up: S:\A\a.txt.
make_source() {
  mkdir -p "$W/src/A" "$W/trg"
  echo alpha >"$W/src/A/a.txt"
}

# ---------------------------------------------------------------------------
# The cases.

# The attacker's own copy of a shell, set-user-id: a root backup keeps it the
# attacker's, so its copy (and a restore of it) runs with the attacker's
# rights, never root's.
case_set_id_program() {
  mkdir -p "$W/src/attacker" "$W/trg"
  cp /bin/sh "$W/src/attacker/mysh"
  chown -R "$ATTACKER:$ATTACKER" "$W/src/attacker"
  chmod 4755 "$W/src/attacker/mysh"
  write_ini
  write_list "$W/data" 'S:\attacker\*.* > T:\B /us'
  kcli "$W/data" job.bal /R
  expect_status 0
  local copy="$W/trg/B/mysh"
  [[ -f $copy ]] || { fail "not backed up"; return; }
  [[ $(stat -c %u "$copy") == "$ATTACKER" ]] || fail "the copy belongs to $(stat -c %U "$copy")"
  local euid
  euid=$(as_attacker "$copy" -p -c 'id -u' 2>/dev/null)
  [[ $euid == 0 ]] && fail "the copy gave the attacker a root shell"
}

# Links in the attacker's home to the victim's private file and folder: a
# root backup must not copy what the attacker could not read, where the
# attacker (or a restore into their home) would get it.
case_foreign_links() {
  mkdir -p "$W/src/victim/private" "$W/src/attacker" "$W/trg"
  echo "victim's secret" >"$W/src/victim/private/secret.txt"
  chmod 644 "$W/src/victim/private/secret.txt"
  chmod 700 "$W/src/victim/private"
  chown -R "$VICTIM:$VICTIM" "$W/src/victim"
  echo "own" >"$W/src/attacker/own.txt"
  ln -s "$W/src/victim/private/secret.txt" "$W/src/attacker/stolen.txt"
  ln -s "$W/src/victim/private" "$W/src/attacker/stolen-folder"
  ln -s "$W/src/attacker/own.txt" "$W/src/attacker/own-link.txt"
  chown -hR "$ATTACKER:$ATTACKER" "$W/src/attacker"
  write_ini
  write_list "$W/data" 'S:\attacker\*.* > T:\B /usj'
  kcli "$W/data" job.bal /R
  [[ -e $W/trg/B/stolen.txt ]] && fail "the link to the victim's file was copied"
  [[ -e $W/trg/B/stolen-folder/secret.txt ]] && fail "the link to the victim's folder was walked"
  expect_file "$W/trg/B/own-link.txt" "own"
  grep -qF "Link to a file its owner may not read, not copied" "$W/out" "$W/err" ||
    fail "no warning about the link"
  [[ $STATUS -ne 0 ]] || fail "exit status 0 with a link left out"
}

# The victim's private folder (0700) holds files anyone could read if they
# reached them: their copies in the backup must stay out of the attacker's
# reach.
case_closed_folder_modes() {
  mkdir -p "$W/src/victim/private/deeper" "$W/trg"
  echo "victim's secret" >"$W/src/victim/private/secret.txt"
  echo "deeper secret" >"$W/src/victim/private/deeper/more.txt"
  chmod 644 "$W/src/victim/private/secret.txt" "$W/src/victim/private/deeper/more.txt"
  chmod 755 "$W/src/victim/private/deeper"
  chmod 700 "$W/src/victim/private"
  chown -R "$VICTIM:$VICTIM" "$W/src/victim"
  write_ini
  write_list "$W/data" 'S:\victim\*.* > T:\B /us'
  kcli "$W/data" job.bal /R
  expect_status 0
  expect_file "$W/trg/B/private/secret.txt" "victim's secret"
  local mode
  mode=$(stat -c %a "$W/trg/B/private" 2>/dev/null)
  [[ $mode == 700 ]] || fail "the private folder's copy has mode $mode"
  as_attacker cat "$W/trg/B/private/secret.txt" >/dev/null 2>&1 && fail "the attacker read the secret"
  as_attacker cat "$W/trg/B/private/deeper/more.txt" >/dev/null 2>&1 && fail "the attacker read the deeper secret"
}

# A settings file that the attacker owns or may write: the run is refused
# before it reads a line of it.
case_loose_settings() {
  local how data
  for how in owner group world; do
    data="$W/data-$how"
    make_source
    write_ini "$data"
    write_list "$data" 'S:\A\*.* > T:\B /us'
    case $how in
      owner) chown "$ATTACKER" "$data/Korvu.ini" ;;
      group) chgrp "$ATTACKER" "$data/Korvu.ini" && chmod 664 "$data/Korvu.ini" ;;
      world) chmod 666 "$data/Korvu.ini" ;;
    esac
    kcli "$data" job.bal /R
    expect_refused
    expect_err "$data/Korvu.ini"
  done
}

# A batch list that the attacker owns or may write, or that sits in a
# folder the attacker may write to.
case_loose_list() {
  local how data
  for how in owner world folder; do
    data="$W/data-$how"
    make_source
    write_ini "$data"
    mkdir -p "$data/lists"
    write_list "$data/lists" 'S:\A\*.* > T:\B /us'
    case $how in
      owner) chown "$ATTACKER" "$data/lists/job.bal" ;;
      world) chmod 666 "$data/lists/job.bal" ;;
      folder) chgrp "$ATTACKER" "$data/lists" && chmod 775 "$data/lists" ;;
    esac
    kcli "$data" "$data/lists/job.bal" /R
    expect_refused
    expect_err "$data/lists"
  done
}

# A data folder the attacker may write to (no sticky bit), or owns: they
# could put a settings file of their own in it.
case_loose_data_folder() {
  local how data
  for how in world owner; do
    data="$W/data-$how"
    make_source
    write_ini "$data"
    write_list "$data" 'S:\A\*.* > T:\B /us'
    case $how in
      world) chmod 777 "$data" ;;
      owner) chown "$ATTACKER" "$data" ;;
    esac
    kcli "$data" job.bal /R
    expect_refused
    expect_err "$data"
  done
}

# Root's own data folder inside a sticky folder that everybody may write to
# (as under /tmp) is fine: nobody else can replace what is in it.
case_sticky_folder_runs() {
  mkdir -p "$W/pub"
  chmod 1777 "$W/pub"
  make_source
  write_ini "$W/pub/data"
  write_list "$W/pub/data" 'S:\A\*.* > T:\B /us'
  kcli "$W/pub/data" job.bal /R
  expect_status 0
  expect_file "$W/trg/B/a.txt" alpha
}

# The attacker plants a link to root's file where root writes the report
# (--report-out into a folder the attacker's group may write to).
case_report_link() {
  make_source
  make_victim_file
  write_ini
  write_list "$W/data" 'S:\A\*.* > T:\B /us'
  mkdir -p "$W/shared"
  chgrp "$ATTACKER" "$W/shared"
  chmod 770 "$W/shared"
  as_attacker ln -s "$W/root-file" "$W/shared/report.txt" || { fail "could not plant the link"; return; }
  EXTRA=(--report-out "$W/shared/report.txt")
  kcli "$W/data" job.bal /R
  EXTRA=()
  expect_status 0
  expect_victim_file_kept
  [[ -f $W/shared/report.txt && ! -L $W/shared/report.txt ]] || fail "the report is not a file of its own"
  [[ $(stat -c %u "$W/shared/report.txt" 2>/dev/null) == 0 ]] || fail "the report is not root's"
}

# /Rs saves the report beside the list: in a sticky folder where root's
# list may stay, the attacker plants a link under the report's name.
case_saved_report_link() {
  make_source
  make_victim_file
  mkdir -p "$W/pub"
  chmod 1777 "$W/pub"
  write_ini "$W/pub"
  write_list "$W/pub" 'S:\A\*.* > T:\B /us'
  as_attacker ln -s "$W/root-file" "$W/pub/job.txt" || { fail "could not plant the link"; return; }
  kcli "$W/pub" job.bal /Rs
  expect_status 0
  expect_victim_file_kept
  [[ -f $W/pub/job.txt && ! -L $W/pub/job.txt ]] || fail "the report is not a file of its own"
}

# The console copy script: the attacker plants a link to root's file under
# every name the script could once have in the shared temporary folder.
# The script is made where the attacker cannot reach, and root's file stays.
case_script_links() {
  # The system's python, which the attacker may run (not a shim in root's home).
  [[ -x /usr/bin/python3 ]] || { skip "no /usr/bin/python3 to plant the links"; return; }
  make_source
  make_victim_file
  mkdir -p "$W/tmp" "$W/trg/B/a.txt"  # a folder where the copy goes: the copy fails
  chmod 1777 "$W/tmp"
  as_attacker /usr/bin/python3 -c '
import os, sys
for n in range(999999):
    os.symlink(sys.argv[1], os.path.join(sys.argv[2], "$_%d.sh" % n))
' "$W/root-file" "$W/tmp" || { fail "could not plant the links"; return; }
  write_ini
  write_list "$W/data" 'S:\A\*.* > T:\B /us'
  # "All" to the copy error offers the failed copies as a console script,
  # started in a terminal that here does nothing.
  mkdir -p "$W/bin"
  printf '#!/bin/sh\nexit 0\n' >"$W/bin/x-terminal-emulator"
  chmod 755 "$W/bin/x-terminal-emulator"
  EXTRA=(--answers all)
  EXTRA_ENV=(TMPDIR="$W/tmp" PATH="$W/bin:$PATH")
  kcli "$W/data" job.bal /r
  EXTRA=()
  EXTRA_ENV=()
  expect_victim_file_kept
  local made
  made=$(find "$W/run" -maxdepth 1 -name '$_*.sh' -type f 2>/dev/null | head -n 1)
  [[ -n $made ]] || fail "no console script in the private runtime folder"
}

# ---------------------------------------------------------------------------
# The runner.
NOT_RUN=""
[[ $(id -u) -eq 0 ]] || NOT_RUN="not root"
[[ -z $NOT_RUN ]] && ! have setpriv && NOT_RUN="no setpriv"
n=0
for entry in "${CASES[@]}"; do
  fn=${entry##* }
  name=$(sed 's/ *[^ ]*$//' <<<"$entry")
  n=$((n + 1))
  [[ -n $PATTERN && $name != *$PATTERN* && $fn != *$PATTERN* ]] && continue
  W="$ROOT/case$n"
  mkdir -p "$W/home" "$W/run"
  chmod 755 "$W"
  chmod 700 "$W/run"
  FAIL_REASON=""
  SKIP_REASON="$NOT_RUN"
  STATUS=0
  [[ -z $SKIP_REASON ]] && "$fn"
  if [[ -n $SKIP_REASON ]]; then
    printf 'skip  %-45s (%s)\n' "$name" "$SKIP_REASON"
    SKIPPED=$((SKIPPED + 1))
  elif [[ -n $FAIL_REASON ]]; then
    printf 'FAIL  %-45s %s\n' "$name" "$FAIL_REASON"
    printf '      stderr: %s\n' "$(tail -n 3 "$W/err" 2>/dev/null | tr '\n' '|')"
    FAILED=$((FAILED + 1))
  else
    printf 'ok    %s\n' "$name"
    PASSED=$((PASSED + 1))
  fi
done
echo "security: $PASSED passed, $FAILED failed, $SKIPPED skipped"
[[ $FAILED -eq 0 ]]
