#!/usr/bin/env bash
# The fault suite: korvu-cli end to end on real trees under real faults
# (unplugged drives, full file systems, failing fsync, signals, odd names,
# concurrent runs). Every case snapshots the content of its trees before the
# run and checks afterwards that every byte is still somewhere: in the
# source, in the backup, in a kept old version or in the trash. It also
# checks the exit status and the console line the case is about.
#
#   bash tests/faults/run.sh path/to/korvu-cli [CASE-NAME-PATTERN]
#
# Prints one line per case and "N passed, N failed, N skipped" at the end;
# exits 1 when a case failed. Cases that need a tool or a kernel feature the
# machine lacks (user namespaces for a small tmpfs, strace) are skipped with
# the reason.
set -uo pipefail

CLI=$(realpath "${1:?usage: run.sh KORVU-CLI [PATTERN]}")
PATTERN=${2:-}
ROOT=$(mktemp -d "${TMPDIR:-/tmp}/korvu-faults.XXXXXX")
chmod 711 "$ROOT"  # a case that runs as another user must reach its folder
trap 'for m in "$ROOT"/case*/cut "$ROOT"/case*/mnt "$ROOT"/case*/usb "$ROOT"/case*/usb2; do mountpoint -q "$m" 2>/dev/null && umount "$m"; done
  for i in "$ROOT"/case*/usb.img; do losetup -j "$i" -O NAME -n 2>/dev/null | xargs -r -n1 losetup -d; done
  chmod -R u+rwX "$ROOT" 2>/dev/null; rm -rf "$ROOT"' EXIT

# ---------------------------------------------------------------------------
# The case table: name, then the function that sets it up, runs and checks.
CASES=(
  "unplugged drive as backup target        case_unplugged_target"
  "unplugged drive as mirror source        case_unplugged_source"
  "drive mounted at its folder is ready    case_mounted_drive_ready"
  "mirror from a missing then empty source case_mirror_missing_then_empty"
  "mirror from an empty source             case_mirror_empty_source"
  "deletion limit holds a large mirror     case_deletion_limit"
  "move, folder in the way, keep options   case_move_blocked"
  "move onto a full file system            case_move_disk_full"
  "odd names: trailing blanks and arrows   case_odd_names"
  "two-way sync, both sides changed        case_sync_both_changed"
  "two runs on one target                  case_concurrent_runs"
  "SIGTERM mid-copy, named temporary file  case_sigterm_mid_copy"
  "fsync fails with verification on       case_fsync_fails"
  "source grows during the copy            case_source_grows"
  "unreadable source sub-folder            case_unreadable_subfolder"
  "power cut right after a move            case_power_cut_after_move"
  "power cut after and during an update    case_power_cut_update"
  "shred of a file with a second name      case_shred_hard_link"
  "set-id bits of another user's file      case_set_id_bits"
  "target unmounted during a move          case_target_unmounted"
  "file appears where a new file goes      case_new_file_target_appears"
  "source edited after its pooled copy     case_pooled_copy_source_edited"
  "deletion limit holds a two-way sync     case_sync_deletion_limit"
  "settings file that cannot be read       case_unreadable_settings"
  "data folder that cannot be written      case_unwritable_data_folder"
  "exFAT stick: case-only rename           case_exfat_case_rename"
  "exFAT stick: names differing in case    case_exfat_case_pair"
  "exFAT stick: file times kept            case_exfat_times"
  "FAT stick: case-only rename             case_fat_case_rename"
)

# ---------------------------------------------------------------------------
# Helpers shared by the cases. W is the case's folder: src/ and trg/ (drives
# S: and T:), data/ (settings and lists), home/ (HOME, XDG folders, trash).

PASSED=0
FAILED=0
SKIPPED=0
FAIL_REASON=""
SKIP_REASON=""

fail() { FAIL_REASON+="${FAIL_REASON:+; }$*"; }
skip() { SKIP_REASON="$*"; }

# The settings file: S: and T: as mapped folders, then extra lines for the
# [Korvu] section and extra [Drives] lines.
write_ini() {
  local korvu_extra=${1:-} drives_extra=${2:-}
  mkdir -p "$W/data"
  printf '[Korvu]\nUseRecycleBin=1\n%s\n[Drives]\nS=%s\nS.type=3\nT=%s\nT.type=3\n%s\n' \
    "$korvu_extra" "$W/src" "$W/trg" "$drives_extra" >"$W/data/Korvu.ini"
}

write_list() { printf '%s\r\n' "$@" >"$W/data/job.bal"; }

# Runs korvu-cli with a private home, the case's data folder and its report
# file; stdout and stderr land in $W/out and $W/err, the status in $STATUS
# and in $W/status. The array WRAP (strace, unshare, ...) goes in front;
# the array EXTRA_ENV adds variables.
WRAP=()
EXTRA_ENV=()
kcli() {
  rm -f "$W/report.txt"  # the report of this run, not of one before
  env HOME="$W/home" XDG_DATA_HOME="$W/home/.local/share" XDG_CONFIG_HOME="$W/home/.config" \
    XDG_STATE_HOME="$W/home/.local/state" XDG_RUNTIME_DIR="$W/run" "${EXTRA_ENV[@]}" \
    "${WRAP[@]}" "$CLI" --data-dir "$W/data" --report-out "$W/report.txt" "$@" \
    </dev/null >"$W/out" 2>"$W/err"
  STATUS=$?
  echo "$STATUS" >"$W/status"
  expect_no_error_line_with_success
}

# The invariant of every run: one that told of an error on stderr or in its
# report never ends with status 0. An error line holds "ERROR" among its
# first ten characters (after a journal priority "<3>" on stderr, after the
# time stamp "yyyy-mm-dd_hh:nn:ss " in the report).
error_lines() {
  awk -v skip="$1" '{
    line = substr($0, skip + 1)
    sub(/^<[0-9]>/, "", line)
    if (index(substr(line, 1, 10), "ERROR")) print
  }' "$2" 2>/dev/null
}
expect_no_error_line_with_success() {
  [[ $STATUS -eq 0 ]] || return 0
  local line
  line=$( { error_lines 0 "$W/err"; [[ -f $W/report.txt ]] && error_lines 20 "$W/report.txt"; } | head -n 1)
  [[ -z $line ]] || fail "status 0 after an error line: $line"
}

# Sends a signal to the korvu-cli of this case (not to a tracer around it).
signal_run() {
  local pid sent=1
  for pid in $(pgrep -f -- "--data-dir $W/data"); do
    [[ $(cat "/proc/$pid/comm" 2>/dev/null) == korvu-cli ]] && kill "-$1" "$pid" && sent=0
  done
  return $sent
}

# Content hashes of every regular file below the given folders, one a line.
hashes() {
  local d
  for d in "$@"; do
    [[ -d $d ]] && find "$d" -type f -print0 2>/dev/null | xargs -0 -r sha256sum 2>/dev/null | cut -d' ' -f1
  done | sort -u
}

# Remembers the content of the case's trees.
snapshot() { hashes "$W/src" "$W/trg" "$W/mnt" >"$W/before"; }

# Every content seen by `snapshot` must still be somewhere in the case's
# folder: source, backup, old versions, trash.
check_nothing_lost() {
  hashes "$W" >"$W/after"
  local lost
  lost=$(comm -23 "$W/before" "$W/after" | wc -l)
  [[ $lost -eq 0 ]] || fail "$lost file content(s) lost"
}

expect_status() { [[ $STATUS -eq $1 ]] || fail "exit status $STATUS, expected $1"; }
expect_err() { grep -qF -- "$1" "$W/err" || fail "stderr lacks: $1"; }
expect_file() { [[ -f $1 && $(cat "$1") == "$2" ]] || fail "${1#"$W/"} is not '$2'"; }
expect_no_temp_files() {
  local left
  left=$(find "$W" -name '.korvu-tmp-*' | wc -l)
  [[ $left -eq 0 ]] || fail "$left temporary file(s) left"
}

have() { command -v "$1" >/dev/null 2>&1; }

# True when an unprivileged user namespace with its own mounts can be made.
can_unshare() {
  [[ -n ${CAN_UNSHARE:-} ]] && return "$CAN_UNSHARE"
  unshare -rm true 2>/dev/null
  CAN_UNSHARE=$?
  return "$CAN_UNSHARE"
}

# Runs korvu-cli in a private mount namespace with a tmpfs of SIZE at DIR.
kcli_on_tmpfs() {
  local dir=$1 size=$2
  shift 2
  WRAP=(unshare -rm sh -c 'mount -t tmpfs -o size="$1" none "$2" && shift 2 && exec "$@"' sh "$size" "$dir")
  kcli "$@"
  WRAP=()
}

# The run's summary line (the last line of stderr).
summary() { tail -n 1 "$W/err"; }

# A power cut, simulated: the job runs on an ext4 file system in a loop
# image that holds source and target (mounted with a one-second journal
# commit, so that names reach the disk long before the data of new files
# would by itself). What the image file holds at a moment is what the disk
# holds after a cut then: `cut_power` copies it while it is still mounted
# and mounts the copy, repaired, at $W/cut.
can_loop_mount() {
  [[ $(id -u) -eq 0 ]] && have mkfs.ext4 && have e2fsck && have losetup
}
mount_disk() {
  truncate -s 96M "$W/disk.img" && mkfs.ext4 -q -F "$W/disk.img" &&
    mkdir -p "$W/mnt" && mount -o loop,commit=1 "$W/disk.img" "$W/mnt" || return 1
  DISK_MOUNTED=1
  mkdir -p "$W/mnt/src" "$W/mnt/trg" "$W/data"
  printf '[Korvu]\nUseRecycleBin=1\n[Drives]\nS=%s\nS.type=3\nT=%s\nT.type=3\n' \
    "$W/mnt/src" "$W/mnt/trg" >"$W/data/Korvu.ini"
}
cut_power() {
  cp --sparse=always "$W/disk.img" "$W/cut.img"
  e2fsck -fy "$W/cut.img" >/dev/null 2>&1
  mkdir -p "$W/cut" && mount -o loop "$W/cut.img" "$W/cut"
}
unmount_disks() {
  mountpoint -q "$W/cut" 2>/dev/null && umount "$W/cut"
  mountpoint -q "$W/mnt" 2>/dev/null && umount "$W/mnt"
  DISK_MOUNTED=""
}
# Files of random data in the image's source folder A, on the disk before
# the run (as a user's files are), with their content hashes in $W/before.
fill_source() {
  local i
  mkdir -p "$W/mnt/src/A/sub"
  for i in $(seq 1 12); do
    head -c $((40000 + i * 1000)) /dev/urandom >"$W/mnt/src/A/f$i.bin"
    head -c 3000 /dev/urandom >"$W/mnt/src/A/sub/s$i.bin"
  done
  sync -f "$W/mnt"
  hashes "$W/mnt/src" >"$W/before"
}
# After the cut: every content that was in the source is still somewhere on
# the disk.
check_cut_lost_nothing() {
  local lost
  lost=$(comm -23 "$W/before" <(hashes "$W/cut/src" "$W/cut/trg") | wc -l)
  [[ $lost -eq 0 ]] || fail "$1: $lost file(s) lost by the cut"
}
# After the cut: no backup carries its source's time without its content
# (the next update would take it for a good copy).
check_cut_dates_honest() {
  local f rel
  while IFS= read -r -d '' f; do
    rel=${f#"$W/cut/src/A/"}
    [[ -f "$W/cut/trg/B/$rel" ]] || continue
    if [[ $(stat -c %Y "$f") == $(stat -c %Y "$W/cut/trg/B/$rel") ]] && ! cmp -s "$f" "$W/cut/trg/B/$rel"; then
      fail "$1: $rel has its source's date but not its content"
    fi
  done < <(find "$W/cut/src/A" -type f -print0)
}

case_power_cut_after_move() {
  can_loop_mount || { skip "needs root, loop devices and e2fsprogs"; return; }
  mount_disk || { skip "cannot mount a loop image"; return; }
  fill_source
  write_list 'S:\A\*.* > T:\B /usx'
  kcli job.bal /R
  expect_status 0
  sleep 2  # the journal commits the names; new data is not due for 30 s
  cut_power
  check_cut_lost_nothing "move"
  unmount_disks
}

case_power_cut_update() {
  can_loop_mount || { skip "needs root, loop devices and e2fsprogs"; return; }
  have strace || { skip "no strace"; return; }
  local when
  for when in after during; do
    unmount_disks
    rm -rf "$W/mnt" "$W/cut" "$W/disk.img" "$W/cut.img"
    mount_disk || { skip "cannot mount a loop image"; return; }
    fill_source
    # Old backups to update: older and of another size.
    mkdir -p "$W/mnt/trg/B/sub"
    echo old >"$W/mnt/trg/B/f1.bin"
    touch -d 2001-01-01 "$W/mnt/trg/B/f1.bin"
    sync -f "$W/mnt"
    write_list 'S:\A\*.* > T:\B /us'
    if [[ $when == during ]]; then
      # Held at the flush: every copy has its name, none its data on disk.
      WRAP=(strace -f -o /dev/null -e trace=syncfs -e inject=syncfs:delay_enter=4000000)
      kcli job.bal /R &
      sleep 3
      cut_power
      wait
      WRAP=()
    else
      kcli job.bal /R
      sleep 2
      cut_power
    fi
    check_cut_dates_honest "$when"
    check_cut_lost_nothing "$when"
    # The next run, on what the disk held, makes the backup whole.
    umount "$W/mnt"
    umount "$W/cut"
    mount -o loop,commit=1 "$W/cut.img" "$W/mnt"
    kcli job.bal /R
    expect_status 0
    diff -r "$W/mnt/src/A" "$W/mnt/trg/B" >/dev/null || fail "$when: the next run left the backup unlike its source"
  done
  unmount_disks
}

# A target on a plain path (no drive letter of its own) whose drive is
# unmounted while a move runs: the run must not make the target folder again
# on the disk below the empty mount point, nor delete sources for copies
# made there.
case_target_unmounted() {
  can_loop_mount || { skip "needs root, loop devices and e2fsprogs"; return; }
  have strace || { skip "no strace"; return; }
  truncate -s 32M "$W/usb.img" && mkfs.ext4 -q -F "$W/usb.img" && mkdir -p "$W/usb" &&
    mount -o loop "$W/usb.img" "$W/usb" || { skip "cannot mount a loop image"; return; }
  mkdir -p "$W/usb/backup" "$W/src/A/sub" "$W/trg"
  local i
  for i in 1 2 3 4 5 6; do
    echo "file $i" >"$W/src/A/f$i.txt"
    echo "sub $i" >"$W/src/A/sub/s$i.txt"
  done
  write_ini
  local usb
  usb="C:$(tr / '\\' <<<"$W/usb/backup")"
  write_list "S:\\A\\*.* > $usb /usx"
  snapshot
  # Held at the third file; the drive goes while it waits.
  WRAP=(strace -f -o /dev/null -P "$W/src/A/f3.txt" -e inject=openat:delay_enter=3000000)
  kcli job.bal /R &
  sleep 1.5
  umount -l "$W/usb"
  wait
  WRAP=()
  STATUS=$(cat "$W/status")
  [[ -z $(ls -A "$W/usb") ]] || fail "the target was made again below the mount point: $(ls -A "$W/usb")"
  [[ $STATUS -ne 0 ]] || fail "exit status 0"
  mkdir -p "$W/usb2" && mount -o loop "$W/usb.img" "$W/usb2"
  check_nothing_lost
  umount "$W/usb2"
}

# A file that also has a name outside the job: shredding the job's name
# must not destroy what the other name shows.
case_shred_hard_link() {
  mkdir -p "$W/src/A" "$W/trg" "$W/elsewhere"
  echo "needed elsewhere" >"$W/src/A/shared.txt"
  ln "$W/src/A/shared.txt" "$W/elsewhere/other-name.txt"
  write_ini
  write_list 'S:\A\*.* > T:\B /uh'
  snapshot
  kcli job.bal /R
  expect_status 0
  expect_err "Not shredded, the file has other names"
  expect_file "$W/elsewhere/other-name.txt" "needed elsewhere"
  expect_file "$W/trg/B/shared.txt" "needed elsewhere"
  [[ ! -e $W/src/A/shared.txt ]] || fail "the job's name of the file stayed"
  check_nothing_lost
}

# A program with set-id bits that belongs to someone else: a copy by another
# user belongs to that user, and must not carry the bits (they would run
# the program with the copier's rights). Run as root, the copy keeps owner
# and bits together, as cp -a does.
case_set_id_bits() {
  [[ $(id -u) -eq 0 ]] && have setpriv || { skip "needs root and setpriv"; return; }
  mkdir -p "$W/src/A" "$W/trg"
  printf '#!/bin/sh\necho hi\n' >"$W/src/A/tool"
  chown 4321:4321 "$W/src/A/tool"
  chmod 6755 "$W/src/A/tool"
  write_ini
  write_list 'S:\A\*.* > T:\B /us'
  kcli job.bal /R
  expect_status 0
  [[ $(stat -c '%u:%g %a' "$W/trg/B/tool") == "4321:4321 6755" ]] ||
    fail "root's copy is $(stat -c '%u:%g %a' "$W/trg/B/tool"), expected 4321:4321 6755"
  rm -rf "$W/trg/B"
  chown -R 65534:65534 "$W/trg" "$W/data" "$W/home" "$W/run" "$W/report.txt"
  chown 65534:65534 "$W"
  chmod 755 "$W/src" "$W/src/A"
  WRAP=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  kcli job.bal /R
  WRAP=()
  expect_status 0
  [[ $(stat -c '%u %a' "$W/trg/B/tool") == "65534 755" ]] ||
    fail "another user's copy is $(stat -c '%u %a' "$W/trg/B/tool"), expected 65534 755"
}

# ---------------------------------------------------------------------------
# The cases.

# A removable drive's folder with nothing mounted: the backup must not land
# in the empty mount point on the system disk.
case_unplugged_target() {
  mkdir -p "$W/src/A" "$W/mnt"
  echo alpha >"$W/src/A/a.txt"
  write_ini "" "U=$W/mnt
U.type=2"
  write_list 'S:\A\*.* > U:\B /us'
  snapshot
  kcli job.bal /R
  expect_status 1
  expect_err "drive not ready"
  [[ -z $(ls -A "$W/mnt") ]] || fail "wrote into the empty mount point"
  check_nothing_lost
}

# A mirror from an unplugged drive must not empty the backup.
case_unplugged_source() {
  mkdir -p "$W/mnt" "$W/trg/B"
  echo keep >"$W/trg/B/k.txt"
  write_ini "" "U=$W/mnt
U.type=2"
  write_list 'U:\*.* > T:\B /ms'
  snapshot
  kcli job.bal /R
  expect_status 1
  expect_err "drive not ready"
  expect_file "$W/trg/B/k.txt" keep
  check_nothing_lost
}

# The same removable drive with a file system mounted at its folder works.
case_mounted_drive_ready() {
  can_unshare || { skip "no user namespaces"; return; }
  mkdir -p "$W/src/A" "$W/mnt"
  echo alpha >"$W/src/A/a.txt"
  write_ini "" "U=$W/mnt
U.type=2"
  write_list 'S:\A\*.* > U:\B /us'
  kcli_on_tmpfs "$W/mnt" 4m job.bal /R
  expect_status 0
  grep -qF "+>a.txt" "$W/out" || fail "nothing copied onto the mounted drive"
}

# A mirror whose source folder vanished: created on the first run, empty on
# the second; neither run may delete the backup.
case_mirror_missing_then_empty() {
  mkdir -p "$W/src" "$W/trg/B/sub"
  echo one >"$W/trg/B/one.txt"
  echo two >"$W/trg/B/sub/two.txt"
  write_ini
  write_list 'S:\A\*.* > T:\B /ms'
  snapshot
  kcli job.bal /R
  local first=$STATUS
  kcli job.bal /R
  [[ $first -eq 1 && $STATUS -eq 1 ]] || fail "exit statuses $first and $STATUS, expected 1 and 1"
  expect_file "$W/trg/B/one.txt" one
  expect_file "$W/trg/B/sub/two.txt" two
  check_nothing_lost
}

case_mirror_empty_source() {
  mkdir -p "$W/src/A" "$W/trg/B"
  echo one >"$W/trg/B/one.txt"
  write_ini
  write_list 'S:\A\*.* > T:\B /ms'
  snapshot
  kcli job.bal /R
  expect_status 1
  expect_err "WARNING"
  expect_file "$W/trg/B/one.txt" one
  check_nothing_lost
}

# MaxDeletePercent: a mirror that would delete most of the backup holds all
# its deletions back.
case_deletion_limit() {
  mkdir -p "$W/src/A" "$W/trg/B"
  echo stays >"$W/src/A/s.txt"
  cp "$W/src/A/s.txt" "$W/trg/B/s.txt"
  touch -r "$W/src/A/s.txt" "$W/trg/B/s.txt"
  local i
  for i in 1 2 3 4; do echo "old $i" >"$W/trg/B/old$i.txt"; done
  write_ini "MaxDeletePercent=50"
  write_list 'S:\A\*.* > T:\B /ms'
  snapshot
  kcli job.bal /R
  expect_status 1
  for i in 1 2 3 4; do expect_file "$W/trg/B/old$i.txt" "old $i"; done
  check_nothing_lost
}

# MaxDeletePercent holds a two-way sync too: when most files vanished on
# one side since the last sync, the other side keeps them all.
case_sync_deletion_limit() {
  mkdir -p "$W/src/A" "$W/trg/B"
  local i
  for i in 1 2 3 4 5; do echo "file $i" >"$W/src/A/f$i.txt"; done
  write_ini "MaxDeletePercent=20"
  write_list 'S:\A\*.* > T:\B /Us'
  kcli job.bal /R
  expect_status 0
  rm "$W/src/A/f1.txt" "$W/src/A/f2.txt" "$W/src/A/f3.txt"
  snapshot
  kcli job.bal /R
  expect_status 1
  expect_err "MaxDeletePercent"
  for i in 1 2 3 4 5; do expect_file "$W/trg/B/f$i.txt" "file $i"; done
  check_nothing_lost
}

# A move whose copy cannot be made (a folder stands at the target) keeps its
# source, whatever keep option is on; with "h" the source is not shredded.
case_move_blocked() {
  local opts
  for opts in ux uxv uxi uxi3 uh uhv; do
    rm -rf "$W/src" "$W/trg"
    mkdir -p "$W/src/A" "$W/trg/B/x.dat"
    echo "precious $opts" >"$W/src/A/x.dat"
    write_ini
    write_list "S:\\A\\*.* > T:\\B /$opts"
    snapshot
    kcli job.bal /R
    [[ $STATUS -eq 1 ]] || fail "/$opts: exit status $STATUS, expected 1"
    [[ -f $W/src/A/x.dat && $(cat "$W/src/A/x.dat") == "precious $opts" ]] || fail "/$opts: source gone"
    check_nothing_lost
  done
}

# A move onto a file system that fills up: the copy fails, the source stays,
# the old backup stays, no temporary file is left, the reason is on stderr.
case_move_disk_full() {
  can_unshare || { skip "no user namespaces"; return; }
  local opts
  for opts in ux uxv uxi uh; do
    rm -rf "$W/src" "$W/trg"
    mkdir -p "$W/src/A" "$W/trg"
    head -c 3000000 /dev/urandom >"$W/src/A/big.bin"
    write_ini
    write_list "S:\\A\\*.* > T:\\B /$opts"
    snapshot
    kcli_on_tmpfs "$W/trg" 1m job.bal /R
    [[ $STATUS -eq 1 ]] || fail "/$opts: exit status $STATUS, expected 1"
    [[ -f $W/src/A/big.bin ]] || fail "/$opts: source deleted"
    grep -qF "No space left on device" "$W/err" || fail "/$opts: stderr lacks the system's reason"
    check_nothing_lost
  done
}

# Names Linux allows: trailing blanks and dots, arrows, leading dashes.
case_odd_names() {
  mkdir -p "$W/src/A/dir " "$W/src/A/f >> g" "$W/trg/B"
  echo note >"$W/src/A/note "
  echo dots >"$W/src/A/dots.."
  echo arrow >"$W/src/A/x >> y.txt"
  echo short >"$W/src/A/x"
  echo dash >"$W/src/A/-n"
  echo inner >"$W/src/A/dir /x"
  echo deep >"$W/src/A/f >> g/h"
  echo b >"$W/src/A/b"
  echo "stale b" >"$W/trg/B/b "
  write_ini
  write_list 'S:\A\*.* > T:\B /ms'
  snapshot
  kcli job.bal /R
  expect_status 0
  local f
  for f in "note " "dots.." "x >> y.txt" x -n "dir /x" "f >> g/h" b; do
    cmp -s "$W/src/A/$f" "$W/trg/B/$f" || fail "'$f' not backed up exactly"
  done
  [[ ! -e "$W/trg/B/b " ]] || fail "stale 'b ' left in the mirror"
  check_nothing_lost
}

# Two-way sync where the same file changed on both sides: the older side's
# edit is kept (trash or old version), never silently overwritten.
case_sync_both_changed() {
  mkdir -p "$W/src/A" "$W/trg/B"
  echo "left edit" >"$W/src/A/f.txt"
  echo "right edit" >"$W/trg/B/f.txt"
  touch -d '2 hours ago' "$W/src/A/f.txt"
  write_ini
  write_list 'S:\A\*.* > T:\B /Us'
  snapshot
  kcli job.bal /R
  expect_status 0
  expect_file "$W/src/A/f.txt" "right edit"
  check_nothing_lost
}

# A second run on a target that a first run is working on skips the job.
case_concurrent_runs() {
  have strace || { skip "no strace"; return; }
  mkdir -p "$W/src/A" "$W/trg/B"
  echo alpha >"$W/src/A/a.txt"
  write_ini
  write_list 'S:\A\*.* > T:\B /us'
  snapshot
  # The first run is held up in its copy while the second one starts.
  cp -r "$W/data" "$W/data2"
  WRAP=(strace -f -o /dev/null -e trace=copy_file_range -e inject=copy_file_range:delay_enter=4000000)
  kcli job.bal /R &
  local first=$!
  WRAP=()
  sleep 1.5
  env HOME="$W/home" XDG_DATA_HOME="$W/home/.local/share" XDG_RUNTIME_DIR="$W/run" \
    "$CLI" --data-dir "$W/data2" job.bal /R </dev/null >"$W/out2" 2>"$W/err2"
  local second=$?
  wait "$first"
  [[ $second -eq 1 ]] || fail "second run: exit status $second, expected 1"
  grep -qi "in use" "$W/err2" || fail "second run: stderr does not say the target is in use"
  [[ $(cat "$W/status") -eq 0 ]] || fail "first run: exit status $(cat "$W/status")"
  expect_file "$W/trg/B/a.txt" alpha
  check_nothing_lost
}

# SIGTERM while a large file is copied into a named temporary file: the run
# breaks cleanly (exit 3, report written), the old backup stays whole, and
# no temporary file is left.
case_sigterm_mid_copy() {
  have strace || { skip "no strace"; return; }
  mkdir -p "$W/src/A" "$W/trg/B"
  head -c 40000000 /dev/urandom >"$W/src/A/big.bin"
  echo "old backup" >"$W/trg/B/big.bin"
  touch -d '1 day ago' "$W/trg/B/big.bin"
  write_ini "WinCopyMethod=0"
  write_list 'S:\A\*.* > T:\B /us'
  snapshot
  EXTRA_ENV=(KORVU_NEW_FILES=named)
  WRAP=(strace -f -o /dev/null -e trace=write,pwrite64 -e inject=write,pwrite64:delay_enter=100000)
  kcli job.bal /R &
  local runner=$!
  EXTRA_ENV=()
  WRAP=()
  sleep 1.5
  signal_run TERM || fail "no run to stop"
  wait "$runner"
  STATUS=$(cat "$W/status")
  expect_status 3
  expect_no_temp_files
  [[ -s $W/report.txt ]] || fail "no report written"
  expect_file "$W/trg/B/big.bin" "old backup"
  check_nothing_lost
}

# fsync fails with verification on: the copy fails, a move keeps its source.
case_fsync_fails() {
  have strace || { skip "no strace"; return; }
  mkdir -p "$W/src/A" "$W/trg/B"
  echo precious >"$W/src/A/a.txt"
  write_ini "VerifyCopy=1"
  write_list 'S:\A\*.* > T:\B /uxs'
  snapshot
  WRAP=(strace -f -o /dev/null -e trace=fsync,fdatasync -e inject=fsync,fdatasync:error=EIO)
  kcli job.bal /R
  WRAP=()
  expect_status 1
  expect_err "ERROR"
  expect_file "$W/src/A/a.txt" precious
  check_nothing_lost
}

# A source file that grows while it is copied (both copy methods): the copy
# does not get the new date, so the next run copies the file again and the
# backup ends equal to the source.
case_source_grows() {
  have strace || { skip "no strace"; return; }
  local method call
  for method in 0 1; do
    rm -rf "$W/src" "$W/trg"
    mkdir -p "$W/src/A" "$W/trg/B"
    head -c 1000000 /dev/urandom >"$W/src/A/log.bin"
    write_ini "WinCopyMethod=$method"
    write_list 'S:\A\*.* > T:\B /us'
    call=read
    [[ $method -eq 1 ]] && call=copy_file_range
    # The first data call on the source waits while the file grows.
    WRAP=(strace -f -o /dev/null -P "$W/src/A/log.bin" -e "trace=$call" -e "inject=$call:delay_enter=1500000:when=1")
    kcli job.bal /R &
    local runner=$!
    WRAP=()
    sleep 0.7
    head -c 500000 /dev/urandom >>"$W/src/A/log.bin"
    wait "$runner"
    grep -qiF "changed" "$W/err" || fail "method $method: no warning on stderr that the source changed"
    snapshot
    kcli job.bal /R
    cmp -s "$W/src/A/log.bin" "$W/trg/B/log.bin" || fail "method $method: the next run did not copy the grown file"
    check_nothing_lost
  done
}

# A source sub-folder that cannot be listed: the run says so and exits 1.
case_unreadable_subfolder() {
  mkdir -p "$W/src/A/locked" "$W/trg"
  echo a >"$W/src/A/a.txt"
  echo hidden >"$W/src/A/locked/l.txt"
  chmod 000 "$W/src/A/locked"
  write_ini
  write_list 'S:\A\*.* > T:\B /us'
  if [[ $(id -u) -eq 0 ]]; then
    # Root reads any folder: run as nobody, on a tree nobody owns.
    have setpriv || { skip "root without setpriv"; return; }
    chown -R 65534:65534 "$W"
    WRAP=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    kcli job.bal /R
    WRAP=()
  else
    kcli job.bal /R
  fi
  expect_status 1
  expect_err "locked"
  expect_file "$W/trg/B/a.txt" a
}

# A file that someone puts at the target while the run copies an earlier
# file, where the preview found none: the new file's copy does not replace
# it (backup and two-way sync, trash on), the run says so and exits 1.
case_new_file_target_appears() {
  have strace || { skip "no strace"; return; }
  local mode
  for mode in u U; do
    rm -rf "$W/src" "$W/trg" "$W/home/.local/share/Trash"
    mkdir -p "$W/src/A" "$W/trg/B"
    echo first >"$W/src/A/a.txt"
    echo "backup copy" >"$W/src/A/b.txt"
    write_ini
    write_list "S:\\A\\*.* > T:\\B /${mode}s"
    snapshot
    # The first copy waits on its source while b.txt appears at the target.
    WRAP=(strace -f -o /dev/null -P "$W/src/A/a.txt" -e trace=openat -e inject=openat:delay_enter=2000000:when=1)
    kcli job.bal /R &
    local runner=$!
    WRAP=()
    sleep 1
    echo "made meanwhile" >"$W/trg/B/b.txt"
    wait "$runner"
    STATUS=$(cat "$W/status")
    expect_status 1
    expect_err "changed since preview"
    expect_file "$W/trg/B/b.txt" "made meanwhile"
    expect_file "$W/trg/B/a.txt" first
    [[ -z $(ls -A "$W/home/.local/share/Trash/files" 2>/dev/null) ]] || fail "mode $mode: put something in the trash"
    check_nothing_lost
  done
}

# Small files are copied ahead by the copy pool. A source edited after its
# copy was made (while the line above waits on its own source) does not
# land in its old state: the run says so, exits 1, and the next run copies
# the edit.
case_pooled_copy_source_edited() {
  have strace || { skip "no strace"; return; }
  mkdir -p "$W/src/A" "$W/trg/B"
  echo first >"$W/src/A/a.txt"
  echo "old state" >"$W/src/A/b.txt"
  touch -d "1 hour ago" "$W/src/A/a.txt" "$W/src/A/b.txt"
  write_ini
  write_list 'S:\A\*.* > T:\B /us'
  WRAP=(strace -f -o /dev/null -P "$W/src/A/a.txt" -e trace=openat -e inject=openat:delay_enter=3000000:when=1)
  kcli job.bal /R &
  local runner=$!
  WRAP=()
  sleep 1.5
  echo "edited after its copy" >"$W/src/A/b.txt"
  wait "$runner"
  STATUS=$(cat "$W/status")
  expect_status 1
  expect_err "changed since preview"
  expect_file "$W/trg/B/a.txt" first
  [[ ! -e $W/trg/B/b.txt ]] || fail "b.txt landed in the backup as $(cat "$W/trg/B/b.txt")"
  kcli job.bal /R
  expect_status 0
  expect_file "$W/trg/B/b.txt" "edited after its copy"
}

# A settings file that is there but cannot be read must not turn into the
# defaults: with MaxDeletePercent=50 gone, the mirror would delete 4 of the
# 5 backup files. Nothing runs; exit 2.
case_unreadable_settings() {
  local kind
  for kind in folder fifo zero no-permission; do
    rm -rf "$W/src" "$W/trg" "$W/data"
    mkdir -p "$W/src/A" "$W/trg/B"
    echo stays >"$W/src/A/s.txt"
    cp "$W/src/A/s.txt" "$W/trg/B/s.txt"
    touch -r "$W/src/A/s.txt" "$W/trg/B/s.txt"
    local i
    for i in 1 2 3 4; do echo "old $i" >"$W/trg/B/old$i.txt"; done
    write_ini "MaxDeletePercent=50"
    # Through C: (the root file system): S: and T: would be lost with the
    # settings file.
    write_list "C:${W//\//\\}\\src\\A\\*.* > C:${W//\//\\}\\trg\\B /ms"
    case $kind in
      folder) rm "$W/data/Korvu.ini" && mkdir "$W/data/Korvu.ini" ;;
      fifo) rm "$W/data/Korvu.ini" && mkfifo "$W/data/Korvu.ini" ;;
      zero) rm "$W/data/Korvu.ini" && ln -s /dev/zero "$W/data/Korvu.ini" ;;
      no-permission) chmod 000 "$W/data/Korvu.ini" ;;
    esac
    if [[ $kind == no-permission && $(id -u) -eq 0 ]]; then
      # Root reads any file: run as nobody, on a tree nobody owns.
      have setpriv || continue
      chown -R 65534:65534 "$W"
      WRAP=(setpriv --reuid=65534 --regid=65534 --clear-groups)
      kcli job.bal /R
      WRAP=()
      chown -R 0:0 "$W"
    else
      WRAP=(timeout 20)
      kcli job.bal /R
      WRAP=()
    fi
    [[ $STATUS -eq 2 ]] || fail "$kind: exit status $STATUS, expected 2"
    # As root a link to a device is refused before it is read (another
    # user could write to what it leads to).
    grep -qE "cannot read the settings file|refusing to run as root with the settings file" "$W/err" ||
      fail "$kind: stderr lacks the settings file's error"
    for i in 1 2 3 4; do
      [[ -f $W/trg/B/old$i.txt ]] || fail "$kind: old$i.txt deleted"
    done
  done
}

# /Rs in a data folder the user cannot write: the backup is made, but the
# report and the usage log entry it was asked for are not there. Each is an
# error on stderr, and the run is not done (exit 1).
case_unwritable_data_folder() {
  mkdir -p "$W/src/A" "$W/trg"
  echo alpha >"$W/src/A/a.txt"
  write_ini "SaveLastExecDate=1"
  write_list 'S:\A\*.* > T:\B /us'
  chmod 555 "$W/data"
  if [[ $(id -u) -eq 0 ]]; then
    # Root writes any folder: run as nobody, on a tree nobody owns.
    have setpriv || { skip "root without setpriv"; chmod 755 "$W/data"; return; }
    chown -R 65534:65534 "$W"
    WRAP=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    kcli job.bal /Rs
    WRAP=()
    chown -R 0:0 "$W"
  else
    kcli job.bal /Rs
  fi
  chmod 755 "$W/data"
  expect_status 1
  expect_err "ERROR - Report not saved (Permission denied): "
  expect_err "ERROR - Usage log not written (Permission denied): "
  expect_file "$W/trg/B/a.txt" alpha
  [[ ! -e $W/data/job.txt ]] || fail "a report in the folder that cannot be written"
}

# USB sticks: a small exFAT (exfat-fuse) or FAT (fusefat, else the kernel's
# vfat) image on a loop device, mounted at $W/usb, which is drive T:.
# USB_KIND says which; the reason for a skip is set when none can be made.
USB_LOOP=""
mount_stick() {
  local kind=$1
  [[ $(id -u) -eq 0 ]] || { skip "a loop device needs root"; return 1; }
  [[ -e /dev/fuse || $kind == fat ]] || { skip "no /dev/fuse"; return 1; }
  mkdir -p "$W/usb" "$W/src"
  truncate -s 32M "$W/usb.img"
  if [[ $kind == exfat ]]; then
    have mkfs.exfat && have mount.exfat-fuse || { skip "exfatprogs or exfat-fuse missing"; return 1; }
    mkfs.exfat "$W/usb.img" >/dev/null 2>&1 || { skip "mkfs.exfat failed"; return 1; }
  else
    have mkfs.vfat || { skip "dosfstools missing"; return 1; }
    mkfs.vfat "$W/usb.img" >/dev/null 2>&1 || { skip "mkfs.vfat failed"; return 1; }
  fi
  USB_LOOP=$(losetup -f --show "$W/usb.img" 2>/dev/null) || { skip "no free loop device"; return 1; }
  if [[ $kind == exfat ]]; then
    mount.exfat-fuse "$USB_LOOP" "$W/usb" >/dev/null 2>&1 && return 0
  elif grep -qw vfat /proc/filesystems || modprobe vfat 2>/dev/null; then
    mount -t vfat "$USB_LOOP" "$W/usb" 2>/dev/null && return 0
  elif have fusefat; then
    fusefat -o rw+ "$USB_LOOP" "$W/usb" >/dev/null 2>&1 && return 0
  fi
  losetup -d "$USB_LOOP"
  USB_LOOP=""
  skip "no $kind driver (kernel module or FUSE) could mount the image"
  return 1
}
unmount_stick() {
  mountpoint -q "$W/usb" && umount "$W/usb"
  [[ -n $USB_LOOP ]] && losetup -d "$USB_LOOP"
  USB_LOOP=""
}
write_stick_ini() {
  mkdir -p "$W/data"
  printf '[Korvu]\nUseRecycleBin=1\n[Drives]\nS=%s\nS.type=3\nT=%s\nT.type=2\n' "$W/src" "$W/usb" \
    >"$W/data/Korvu.ini"
}
# The exact names of a folder's entries, one a line.
names_in() { ls -1 "$1" 2>/dev/null | tr '\n' ' '; }

# A file renamed in case only in the source: its backup on the stick is
# renamed too, never deleted as surplus after a copy that landed on itself.
stick_case_rename() {
  mount_stick "$1" || return
  mkdir -p "$W/src/A"
  echo "the only copy" >"$W/src/A/report.txt"
  write_stick_ini
  write_list 'S:\A\*.* > T:\B /ms'
  kcli job.bal /R
  expect_status 0
  mv "$W/src/A/report.txt" "$W/src/A/Report.txt"
  kcli job.bal /R
  expect_status 0
  [[ $(names_in "$W/usb/B") == "Report.txt " ]] || fail "stick holds '$(names_in "$W/usb/B")', expected Report.txt"
  expect_file "$W/usb/B/Report.txt" "the only copy"
  unmount_stick
}
case_exfat_case_rename() { stick_case_rename exfat; }
case_fat_case_rename() { stick_case_rename fat; }

# Two source files whose names differ in case only: the stick keeps one,
# the other is an error line and the run ends with status 1.
case_exfat_case_pair() {
  mount_stick exfat || return
  mkdir -p "$W/src/A"
  echo lower >"$W/src/A/a.txt"
  echo upper >"$W/src/A/A.txt"
  write_stick_ini
  write_list 'S:\A\*.* > T:\B /ms'
  kcli job.bal /R
  expect_status 1
  grep -qF "the target file system ignores case" "$W/out" || fail "no error line for the pair"
  expect_file "$W/usb/B/A.txt" upper
  unmount_stick
}

# The stick keeps the copies' dates: a second mirror copies nothing.
case_exfat_times() {
  mount_stick exfat || return
  mkdir -p "$W/src/A"
  echo one >"$W/src/A/one.txt"
  echo two >"$W/src/A/two.txt"
  touch -d "2021-03-04 05:06:08" "$W/src/A/one.txt" "$W/src/A/two.txt"
  write_stick_ini
  write_list 'S:\A\*.* > T:\B /ms'
  kcli job.bal /R
  expect_status 0
  [[ $(stat -c %Y "$W/usb/B/one.txt") == $(stat -c %Y "$W/src/A/one.txt") ]] || fail "copy did not keep its date"
  kcli job.bal /R
  expect_status 0
  grep -qF "+>" "$W/out" && fail "second run copied again: $(grep -F "+>" "$W/out" | head -1)"
  unmount_stick
}

# ---------------------------------------------------------------------------
# The runner.
n=0
for entry in "${CASES[@]}"; do
  fn=${entry##* }
  name=$(sed 's/ *[^ ]*$//' <<<"$entry")
  n=$((n + 1))
  [[ -n $PATTERN && $name != *$PATTERN* && $fn != *$PATTERN* ]] && continue
  W="$ROOT/case$n"
  mkdir -p "$W/home" "$W/run"
  chmod 700 "$W/run"
  FAIL_REASON=""
  SKIP_REASON=""
  STATUS=0
  "$fn"
  if [[ -n $SKIP_REASON ]]; then
    printf 'skip  %-40s (%s)\n' "$name" "$SKIP_REASON"
    SKIPPED=$((SKIPPED + 1))
  elif [[ -n $FAIL_REASON ]]; then
    printf 'FAIL  %-40s %s\n' "$name" "$FAIL_REASON"
    printf '      stderr: %s\n' "$(tail -n 3 "$W/err" 2>/dev/null | tr '\n' '|')"
    FAILED=$((FAILED + 1))
  else
    printf 'ok    %s\n' "$name"
    PASSED=$((PASSED + 1))
  fi
done
echo "faults: $PASSED passed, $FAILED failed, $SKIPPED skipped"
[[ $FAILED -eq 0 ]]
