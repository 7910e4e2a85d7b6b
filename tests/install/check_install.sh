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
for path in bin/velquin bin/velquin-control-panel lib/velquin/launch_pet lib/velquin/control_panel \
    lib/velquin/tools/preview_actions lib/velquin/tavi/poses/idle.png share/velquin/tavi/poses/idle.png \
    share/applications/org.velquin.Velquin.desktop share/applications/org.velquin.ControlPanel.desktop \
    share/metainfo/org.velquin.Velquin.metainfo.xml; do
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

# The installed pet, started through its link from another folder, finds its character by itself.
out="$(cd "$home" && HOME="$home" "$prefix/bin/velquin" --preview "$home/wave.png" --preview-action wave)"
grep -q "预览图已保存" <<<"$out" || fail "preview: $out"
[[ "$(identify -format '%h' "$home/wave.png")" -gt 100 ]] || fail "preview picture"
echo "install tree checked: 1 passed, 0 failed"
