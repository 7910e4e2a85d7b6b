#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and checks what a desktop needs from it: the programs behind
# their links, the artwork found from the installed program, menu entries, icons and AppStream data that validate.
set -euo pipefail
build_dir="$1"
prefix="$(mktemp -d)"
home="$(mktemp -d)"
trap 'rm -rf "$prefix" "$home"' EXIT

cmake --install "$build_dir" --prefix "$prefix" >/dev/null

fail() { echo "FAILED: $*" >&2; exit 1; }
for path in bin/velquin bin/velquin-control-panel bin/velquin-check-character lib/velquin/launch_pet lib/velquin/control_panel \
    lib/velquin/tools/preview_actions lib/velquin/tavi/poses/idle.png share/velquin/tavi/poses/idle.png \
    share/applications/org.velquin.Velquin.desktop share/applications/org.velquin.ControlPanel.desktop \
    share/metainfo/org.velquin.Velquin.metainfo.xml share/doc/velquin/copyright share/doc/velquin/changelog.gz share/man/man1/velquin.1.gz \
    share/man/man1/velquin-control-panel.1.gz share/man/man1/velquin-check-character.1.gz; do
    [[ -e "$prefix/$path" ]] || fail "missing $path"
done
for size in 32 48 64 128 256; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/velquin.png"
    [[ "$(identify -format '%wx%h' "$icon")" == "${size}x${size}" ]] || fail "icon $size"
done
[[ -L "$prefix/bin/velquin" && "$(readlink "$prefix/bin/velquin")" == ../lib/velquin/launch_pet ]] || fail "bin link"
[[ -L "$prefix/lib/velquin/tavi" ]] || fail "the artwork is not shared from share/velquin"

desktop-file-validate "$prefix"/share/applications/*.desktop
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/org.velquin.Velquin.metainfo.xml" >/dev/null
grep -Eq '<release version="[0-9.]+" date="[0-9]{4}-[0-9]{2}-[0-9]{2}"/>' \
    "$prefix/share/metainfo/org.velquin.Velquin.metainfo.xml" || fail "AppStream release"
# The changelog's newest entry is the AppStream release, compressed without a name or time stamp.
changelog="$prefix/share/doc/velquin/changelog.gz"
version="$(gzip -dc "$changelog" | head -1 | sed -n 's/^velquin (\(.*\)) unstable; urgency=medium$/\1/p')"
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/org.velquin.Velquin.metainfo.xml" \
    || fail "changelog version '$version' is not the AppStream release"
[[ "$(od -An -tx1 -j3 -N5 "$changelog" | tr -d ' ')" == 0000000000 ]] || fail "changelog.gz keeps a name or time"

# The installed pet, started through its link from another folder, finds its character by itself.
out="$(cd "$home" && HOME="$home" "$prefix/bin/velquin" --preview "$home/wave.png" --preview-action wave)"
grep -q "预览图已保存" <<<"$out" || fail "preview: $out"
[[ "$(identify -format '%h' "$home/wave.png")" -gt 100 ]] || fail "preview picture"
# The pack check on PATH: the built-in character passes; an empty folder fails with the files it looked for.
check="$prefix/bin/velquin-check-character"
out="$(cd "$home" && HOME="$home" "$check" "$prefix/share/velquin/tavi" --output-dir "$home/check")" || fail "pack check: $out"
grep -q "动作体检摘要" <<<"$out" || fail "pack check: $out"
mkdir "$home/empty"
if err="$(cd "$home" && HOME="$home" "$check" "$home/empty" --output-dir "$home/check" 2>&1)"; then
    fail "an empty pack passed the check"
fi
grep -q "idle.png" <<<"$err" || fail "the empty pack's message names no file: $err"
echo "install tree checked: 1 passed, 0 failed"
