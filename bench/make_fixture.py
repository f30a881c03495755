#!/usr/bin/env python3
"""Generates the benchmark trees under BASE (default /tmp/korvu-bench):

  BASE/src      about 100,000 files in 5,010 folders; small files of mixed
                sizes and a few larger ones; fixed modification times
  BASE/same     an exact copy of src (contents and times): the unchanged pair
  BASE/changed  a copy of src with 1% of the files changed (new content and
                size, a later time), 1% deleted and 1% added

Everything comes from a fixed seed, so two runs give the same trees. BASE is
only ever emptied when it holds the marker file this script writes.
"""

import os
import random
import shutil
import subprocess
import sys

SEED = 20240501
TOP, MID, LEAF = 10, 10, 49          # 10 + 100 + 4,900 = 5,010 folders
FILES = 100_000
LARGE_FILES = 12                      # 1-4 MiB each
BASE_TIME = 1_600_000_000             # 2020-09-13
MARKER = ".korvu-bench-fixture"
VERSION = "1"

EXTENSIONS = [".txt", ".doc", ".pdf", ".jpg", ".c", ".h", ".xml", ".log", ".dat", ".JPG", ""]
WORDS = ["report", "Photo", "data", "notes", "Invoice", "draft", "backup", "IMG", "scan", "letter"]

_block_cache = {}


def content(seed, size):
    """Deterministic bytes: a 4 KiB block of the file's own seed, repeated."""
    block = _block_cache.get(seed % 512)
    if block is None:
        block = random.Random(seed % 512).randbytes(4096)
        _block_cache[seed % 512] = block
    reps, rest = divmod(size, len(block))
    return block * reps + block[:rest]


def small_size(rng):
    roll = rng.random()
    if roll < 0.85:
        return rng.randint(0, 4096)
    if roll < 0.99:
        return rng.randint(4097, 16384)
    return rng.randint(16385, 128 << 10)


def write_file(path, data, mtime):
    with open(path, "wb") as f:
        f.write(data)
    os.utime(path, (mtime, mtime))


def folders():
    out = []
    for t in range(TOP):
        top = f"Top {t:02d}"
        out.append(top)
        for m in range(MID):
            mid = f"{top}/mid_{m:02d}"
            out.append(mid)
            for leaf in range(LEAF):
                out.append(f"{mid}/{WORDS[leaf % len(WORDS)]}_{leaf:02d}")
    return out


def make_src(root, rng):
    dirs = folders()
    for d in dirs:
        os.makedirs(os.path.join(root, d))
    files = []
    for i in range(FILES):
        d = dirs[rng.randrange(len(dirs))]
        name = f"{rng.choice(WORDS)} {i:06d}{rng.choice(EXTENSIONS)}"
        size = small_size(rng)
        files.append((f"{d}/{name}", size, BASE_TIME + rng.randrange(30_000_000)))
    large = set(i for i in rng.sample(range(FILES), LARGE_FILES))
    for i, (rel, size, mtime) in enumerate(files):
        if i in large:
            size = rng.randint(1 << 20, 4 << 20)
            files[i] = (rel, size, mtime)
        write_file(os.path.join(root, rel), content(i, size), mtime)
    set_folder_times(root, dirs)
    return dirs, files


def set_folder_times(root, dirs):
    # Folder times last: writing files changes them.
    for d in reversed(dirs):
        os.utime(os.path.join(root, d), (BASE_TIME, BASE_TIME))
    os.utime(root, (BASE_TIME, BASE_TIME))


def copy_tree(src, dst):
    # cp -a keeps the modification times of files and folders.
    subprocess.run(["cp", "-a", "--", src, dst], check=True)


def change_tree(root, dirs, files, rng):
    picked = rng.sample(range(len(files)), 2 * len(files) // 100)
    half = len(picked) // 2
    for i in picked[:half]:  # changed: other content and size, a later time
        rel, size, mtime = files[i]
        write_file(os.path.join(root, rel), content(i + 7, size + 1 + rng.randrange(100)), mtime + 86_400)
    for i in picked[half:]:  # deleted
        os.remove(os.path.join(root, files[i][0]))
    for n in range(len(files) // 100):  # added
        d = dirs[rng.randrange(len(dirs))]
        write_file(os.path.join(root, d, f"added {n:05d}.new"), content(n + 99, small_size(rng)),
                   BASE_TIME + 40_000_000)
    set_folder_times(root, dirs)


def main():
    base = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "/tmp/korvu-bench")
    marker = os.path.join(base, MARKER)
    if os.path.isdir(base) and os.listdir(base):
        if not os.path.exists(marker):
            sys.exit(f"make_fixture: {base} is not empty and holds no {MARKER}; refusing to touch it")
        for tree in ("src", "same", "changed"):
            shutil.rmtree(os.path.join(base, tree), ignore_errors=True)
        os.remove(marker)
    os.makedirs(base, exist_ok=True)

    rng = random.Random(SEED)
    src = os.path.join(base, "src")
    print(f"make_fixture: writing {FILES} files in {TOP + TOP * MID + TOP * MID * LEAF} folders to {src}", flush=True)
    dirs, files = make_src(src, rng)
    print("make_fixture: copying to same/ and changed/", flush=True)
    copy_tree(src, os.path.join(base, "same"))
    copy_tree(src, os.path.join(base, "changed"))
    change_tree(os.path.join(base, "changed"), dirs, files, rng)
    with open(marker, "w") as f:
        f.write(f"version={VERSION} seed={SEED} files={FILES}\n")
    print("make_fixture: done", flush=True)


if __name__ == "__main__":
    main()
