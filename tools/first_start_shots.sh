#!/bin/bash
# Pictures of the window's first start (no settings yet) under Xvfb, at
# 100 % and at 200 % (QT_SCALE_FACTOR=2), for a look by eye:
#   tools/first_start_shots.sh BUILD_DIR OUT_DIR
# writes OUT_DIR/first-start.png (the window) and OUT_DIR/first-start-200.png
# (the whole 1600x1000 screen: the window must fit it). Needs xvfb-run,
# xwininfo and ImageMagick's import.
set -eu
build=$(realpath "$1")
out=$(realpath "$2")

shoot() {  # scale, output file, "window" or "root"
  # A fixed, plain home (its paths show in the picture) with the program
  # in it.
  local home=/tmp/korvu-demo
  rm -rf "$home"
  mkdir -p "$home/Documents" "$home/.config" "$home/.local/share" "$home/.cache" "$home/bin"
  cp "$build/src/ui/korvu" "$home/bin/korvu"
  xvfb-run -a -s "-screen 0 1600x1000x24" env HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" QT_SCALE_FACTOR="$1" \
    bash -c '
      "$0"/bin/korvu & pid=$!
      sleep 6
      id=$(xwininfo -root -tree | awk "/Korvu - / {print \$1; exit}")
      if [ "$2" = window ]; then import -window "$id" "$1"; else import -window root "$1"; fi
      xwininfo -id "$id" | grep -E "Absolute|Width|Height"
      kill $pid' "$home" "$2" "$3"
  rm -rf "$home"
}

shoot 1 "$out/first-start.png" window
shoot 2 "$out/first-start-200.png" root
rm -rf /tmp/korvu-demo
