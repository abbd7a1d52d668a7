#!/usr/bin/env bash
# Builds the seed media maker and writes the default seed's pictures, sound
# clip and video into devhost/seed/files. The files are committed; run this
# again only to change them.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2046  # pkg-config prints flags meant to be split
c++ -std=c++20 -O2 -Wall -o "$work/make_seed_media" "$here/make_seed_media.cpp" \
    $(pkg-config --cflags --libs libavformat libavcodec libswscale libavutil libpng libjpeg) \
    -lgif -lmp3lame -lm
mkdir -p "$root/devhost/seed/files"
"$work/make_seed_media" "$root/devhost/seed/files"
chmod 644 "$root"/devhost/seed/files/*
ls -l "$root/devhost/seed/files"
