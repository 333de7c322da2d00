#!/usr/bin/env bash
# check_package.sh DEB BUILD: checks the Debian package the way a user meets it. lintian
# (no errors); the package unpacked into a scratch root, as dpkg would lay it out, with no
# maintainer scripts; from there the installed renderer (version, a render that matches
# the build's), every VST plug-in loaded by the host-level test loader (same answers as
# the build's), the manual page (renders without warnings, names every command and
# option), the bash completion (effect, preset and control names), the desktop entries
# (valid, starting the installed launchers, which open their help pages) and the help
# pages for a browser (every link leads to a page of the package).
set -euo pipefail
deb=$(realpath "$1")
build=$(realpath "${2:-build}")
source_dir=$(realpath "$(dirname "$0")/../..")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }
step() { echo "== $*"; }

step "lintian $(basename "$deb")"
lintian --fail-on error "$deb" || fail "lintian reports errors"

step "contents"
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$scratch/control"
for f in "$scratch"/control/*; do
    case $(basename "$f") in
        control | md5sums) ;;
        *) fail "unexpected control file $(basename "$f") (the package needs no maintainer scripts)" ;;
    esac
done
(cd "$root" && md5sum --check --quiet "$scratch/control/md5sums") || fail "md5sums do not match the contents"
outside=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$outside" ] || fail "files outside /usr: $outside"
version=$(dpkg-deb -f "$deb" Version)
for path in usr/bin/quillmark usr/share/man/man1/quillmark.1.gz usr/share/bash-completion/completions/quillmark \
            usr/share/doc/quillmark/copyright usr/share/doc/quillmark/changelog.gz \
            usr/share/doc/quillmark/html/index.html usr/share/icons/hicolor/scalable/apps/quillmark.svg; do
    [ -s "$root/$path" ] || fail "missing /$path"
done
[ -z "$(find "$root" -name '*.component')" ] || fail "the Audio Unit bundle is in the package"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$root/usr/share/doc/quillmark/copyright" || fail "the copyright file is not machine-readable"

step "quillmark $version"
quillmark=$root/usr/bin/quillmark
[ "$("$quillmark" --version)" = "quillmark $version" ] || fail "'quillmark --version' is not 'quillmark $version'"
"$quillmark" render "bass boost" + compactor --preset Intense "$source_dir/examples/groove.flac" "$scratch/installed.wav" --quiet ||
    fail "the installed quillmark does not render"
"$build/tools/quillmark" render "bass boost" + compactor --preset Intense "$source_dir/examples/groove.flac" "$scratch/built.wav" --quiet
cmp -s "$scratch/installed.wav" "$scratch/built.wav" || fail "the installed quillmark renders differently from the build's"

step "VST plug-ins in /usr/lib/vst"
plugins=0
for built in "$build"/VST/*.so; do
    name=$(basename "$built")
    installed=$root/usr/lib/vst/$name
    if [ ! -f "$installed" ]; then fail "missing /usr/lib/vst/$name"; continue; fi
    "$build/tests/VST/vst_digest" "$installed" "$scratch/installed.txt" >/dev/null || { fail "$name does not load"; continue; }
    "$build/tests/VST/vst_digest" "$built" "$scratch/built.txt" >/dev/null
    cmp -s "$scratch/installed.txt" "$scratch/built.txt" || fail "$name answers differently from the build's"
    plugins=$((plugins + 1))
done
[ "$plugins" -gt 0 ] || fail "no plug-in"
echo "$plugins plug-ins load and answer as built: $(tail -n 1 "$scratch/installed.txt")"

# The LV2 bundle, once the build makes one: hosts find its plug-ins through LV2_PATH.
if [ -d "$root/usr/lib/lv2" ]; then
    step "LV2 plug-ins in /usr/lib/lv2"
    [ -d "$root/usr/lib/lv2/quillmark.lv2" ] || fail "no /usr/lib/lv2/quillmark.lv2"
    found=$(LV2_PATH=$root/usr/lib/lv2 lv2ls) || fail "lv2ls fails"
    [ -n "$found" ] || fail "lv2ls finds no plug-in in /usr/lib/lv2"
    echo "$(wc -l <<<"$found") LV2 plug-ins"
fi

step "manual page"
page=$root/usr/share/man/man1/quillmark.1.gz
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=200 man --warnings -E UTF-8 -l "$page" 2>&1 >"$scratch/man.txt") ||
    fail "man cannot show the page"
[ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"
# Every command and long option the program's usage texts name is described (the check
# the renderer's help page passes in the test suite).
"$source_dir/tests/support/names_every_option.sh" "$quillmark" "$scratch/man.txt" ||
    fail "the manual page does not mention every command and option (above)"
grep -q '^EXIT STATUS' "$scratch/man.txt" || fail "the manual page has no EXIT STATUS"

step "bash completion"
# complete WORD...: what the installed completion offers for the last word, one a line.
complete_words() {
    PATH=$root/usr/bin:$PATH bash -c '
        source /usr/share/bash-completion/bash_completion
        source "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
        _quillmark
        printf "%s\n" "${COMPREPLY[@]}"' bash "$root/usr/share/bash-completion/completions/quillmark" "$@"
}
expect_completion() {
    local want=$1; shift
    local offered
    offered=$(complete_words "$@")
    grep -q -x -F -e "$want" <<<"$offered" || fail "completing '$*' offers no '$want'"
}
expect_completion render quillmark ""
expect_completion 'Tone\ Compressor' quillmark info tone
expect_completion 'Tone\ Expander' quillmark render Compactor + tone
expect_completion Compander quillmark render comp
expect_completion Intense quillmark render Compactor --preset ""
expect_completion 'Noise\ Reduction=' quillmark render Sharpener --set no
expect_completion --quiet quillmark render qvcp in.wav out.wav --q
# Every effect the program lists is offered.
while IFS= read -r name; do
    expect_completion "$(printf '%q' "$name")" quillmark info ""
done < <("$quillmark" list --names)

step "desktop entries"
entries=0
for entry in "$root"/usr/share/applications/*.desktop; do
    desktop-file-validate "$entry" || fail "$(basename "$entry") is not valid"
    grep -q '^Icon=quillmark$' "$entry" || fail "$(basename "$entry") has not the quillmark icon"
    exec_line=$(sed -n 's/^Exec=//p' "$entry")
    program=${exec_line#\"}; program=${program%\"}
    [ -x "$root$program" ] || { fail "$(basename "$entry") starts $program, not in the package"; continue; }
    # The launcher opens its help in the viewer: echo shows the page it hands over.
    opened=$(QUILL_HELP_VIEWER=echo "$root$program")
    page=${opened#file://}
    page=$(printf '%b' "${page//%/\\x}")  # the URL's %20 and the like
    [ -f "$page" ] && [[ $page == "$root/usr/lib/quillmark/"* ]] ||
        fail "$(basename "$entry") opens '$opened', not a page of the package"
    echo "$(sed -n 's/^Name=//p' "$entry"): ${page#"$root"}"
    entries=$((entries + 1))
done
[ "$entries" -eq 2 ] || fail "$entries desktop entries, not one per help launcher"

step "help pages for a browser"
html=$root/usr/share/doc/quillmark/html
while IFS= read -r page; do
    for link in $(grep -o -E '(href|src)="[^"#:]+' "$page" | sed 's/^[a-z]*="//'); do
        [ -f "$(dirname "$page")/$link" ] || fail "${page#"$html"/} links to $link, missing"
    done
done < <(find "$html" -name '*.html')

if [ $failed -ne 0 ]; then
    echo "check_package: the package has faults (above)" >&2
    exit 1
fi
echo "check_package: $(basename "$deb") is sound"
