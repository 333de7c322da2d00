#!/usr/bin/env bash
# names_every_option.sh QUILLMARK FILE...: fails, naming what is missing, unless every FILE
# mentions every command of QUILLMARK and every long option that "QUILLMARK help" and
# "QUILLMARK help COMMAND" print. The check that keeps the manual page and the renderer's
# help page complete as the program grows. A FILE ending in .html is read without its
# tags and must show each command as "quillmark COMMAND"; other files (a manual page, as
# man shows it) may also list the command at the start of a line.
set -euo pipefail
quillmark=$1
shift
usage=$("$quillmark" help)
commands=$(grep -o -E '^  quillmark [a-z]+' <<<"$usage" | sed 's/^  quillmark //' | sort -u)
[ -n "$commands" ] || { echo "names_every_option: '$quillmark help' names no command" >&2; exit 2; }
options=$({ printf '%s\n' "$usage"; for c in $commands; do "$quillmark" help "$c"; done; } |
          grep -o -E -- '--[a-z][a-z-]*' | sort -u)
missing=0
for file in "$@"; do
    if [[ $file == *.html ]]; then
        text=$(sed -e 's/<[^>]*>//g' -e 's/&quot;/"/g' -e 's/&lt;/</g' -e 's/&gt;/>/g' -e 's/&amp;/\&/g' "$file")
        lead='quillmark '
    else
        text=$(cat "$file")
        lead='(quillmark |^[[:space:]]*)'
    fi
    for command in $commands; do
        grep -q -E -e "$lead$command([^a-z-]|\$)" <<<"$text" ||
            { echo "$file: no 'quillmark $command'" >&2; missing=1; }
    done
    for option in $options; do
        # As a word of its own: "--name" is not mentioned by "--names".
        grep -q -w -F -e "$option" <<<"$text" || { echo "$file: no '$option'" >&2; missing=1; }
    done
done
[ $missing -eq 0 ] || exit 1
echo "$# file(s) name the $(wc -w <<<"$commands") commands and $(wc -w <<<"$options") long options"
