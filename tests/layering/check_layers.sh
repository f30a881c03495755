#!/usr/bin/env bash
# Fails when a source folder includes a folder above it. The folders, from
# the bottom up:
#   sys <- model <- app <- preview <- execute <- batch <- {cli, ui}
# A folder may include its own headers and those of every folder below it;
# cli and ui do not include each other, and only ui includes Qt headers.
#
# Usage: check_layers.sh <src folder>
set -u

src=${1:?usage: check_layers.sh <src folder>}
declare -A rank=([sys]=0 [model]=1 [app]=2 [preview]=3 [execute]=4 [batch]=5 [cli]=6 [ui]=6)
qt_include='^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q'
folder_include='^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([a-z_]+)/'

problems=0
lines=0
# Every include line of the layered folders, as "path:line:text".
while IFS= read -r hit; do
  lines=$((lines + 1))
  path=${hit%%:*}
  text=${hit#*:*:}
  relative=${path#"$src"/}
  folder=${relative%%/*}
  if [[ $text =~ $qt_include ]]; then
    [[ $folder == ui ]] && continue
    echo "$relative: Qt outside ui: $text"
    problems=$((problems + 1))
    continue
  fi
  [[ $text =~ $folder_include ]] || continue
  target=${BASH_REMATCH[1]}
  [[ -n ${rank[$target]+x} && $target != "$folder" ]] || continue
  if (( rank[$target] >= rank[$folder] )); then
    echo "$relative: $folder includes $target: $text"
    problems=$((problems + 1))
  fi
done < <(for folder in "${!rank[@]}"; do
           [[ -d $src/$folder ]] || continue
           grep -rnE --include='*.h' --include='*.cc' '^[[:space:]]*#[[:space:]]*include' "$src/$folder"
         done)

if (( lines == 0 )); then
  echo "no include lines found under $src"
  exit 1
fi
if (( problems > 0 )); then
  echo "$problems include(s) against the layering"
  exit 1
fi
echo "layering holds over $lines include lines"
