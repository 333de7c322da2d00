# bash completion for quillmark(1): commands, options, effect and library filter names,
# and the presets and controls of the effect an option applies to. The names come from
# the program itself at completion time (`quillmark list`, `quillmark info EFFECT`), so
# they are always those of the installed version.

# _quillmark_effects PROGRAM: the effect and library filter names, one a line. The
# listing's rows are "  Name  code  controls: ...", columns two or more spaces apart.
_quillmark_effects()
{
    "$1" list 2>/dev/null |
        sed -n 's/^  \([^ ].*[^ ]\) \{2,\}[A-Za-z]\{4\} \{2,\}controls:.*/\1/p'
}

# _quillmark_info PROGRAM EFFECT controls|presets: the names in that section of the
# effect's description ("   N  Name  ...", columns two or more spaces apart).
_quillmark_info()
{
    "$1" info "$2" 2>/dev/null | awk -v want="$3" '
        /^Controls/ { section = "controls"; next }
        /^Presets:/ { section = "presets"; next }
        section == want && /^ +[0-9]+  / { sub(/^ +[0-9]+  /, ""); sub(/  .*$/, ""); print }'
}

# _quillmark_reply CUR PREFIX SUFFIX NAME...: the names that CUR's text after PREFIX
# begins (in any case, as the program takes them), as PREFIX NAME SUFFIX, quoted for the
# command line unless CUR opens a quote itself.
_quillmark_reply()
{
    local cur=$1 prefix=$2 suffix=$3 name typed quote=""
    shift 3
    case $cur in
        \"* | \'*) quote=${cur:0:1}; cur=${cur:1} ;;
    esac
    typed=${cur#"$prefix"}
    for name in "$@"; do
        [[ ${name,,} == "${typed,,}"* ]] || continue
        if [[ -n $quote ]]; then
            COMPREPLY+=("$prefix$name$suffix")
        else
            COMPREPLY+=("$prefix$(printf '%q' "$name")$suffix")
        fi
    done
}

_quillmark()
{
    local cur prev words cword
    if declare -F _get_comp_words_by_ref >/dev/null; then
        _get_comp_words_by_ref -n =: cur prev words cword
    else
        words=("${COMP_WORDS[@]}") cword=$COMP_CWORD
        cur=${words[cword]} prev=${words[cword - 1]}
    fi
    COMPREPLY=()
    local program=${words[0]}
    [[ $program == "~"* ]] && program=$HOME${program:1}

    if ((cword == 1)); then
        mapfile -t COMPREPLY < <(compgen -W 'list info render analyze plot help --help --version' -- "$cur")
        return
    fi

    local names
    case ${words[1]} in
        list)
            mapfile -t COMPREPLY < <(compgen -W '--names --json --help' -- "$cur")
            ;;
        help)
            ((cword == 2)) && mapfile -t COMPREPLY < <(compgen -W 'list info render analyze plot' -- "$cur")
            ;;
        analyze)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            ;;
        render | plot | info)
            # The effect that --preset and --set apply to: the one named last before them.
            local i effect="" expect_effect=1
            for ((i = 2; i < cword; i++)); do
                case ${words[i]} in
                    --preset | -p | --set | -s | --block | --bits | --kind | --input | --rate | --size | -o | \
                    --output | -t | --type | --raw-input | --tail | --gain | --normalize | --name | -j | --jobs) ((i++)) ;;
                    --*) ;;
                    +) expect_effect=1 ;;
                    *) if ((expect_effect)); then effect=${words[i]}; expect_effect=0; fi ;;
                esac
            done
            # The word as typed, quotes and backslashes included: the program gets it bare.
            case $effect in
                \"*\" | \'*\') effect=${effect:1:${#effect}-2} ;;
                *) effect=${effect//\\/} ;;
            esac
            case $prev in
                --preset | -p)
                    mapfile -t names < <(_quillmark_info "$program" "$effect" presets)
                    _quillmark_reply "$cur" "" "" "${names[@]}"
                    return ;;
                --set | -s)
                    # CONTROL=VALUE[,CONTROL=VALUE...]: the control after the last comma.
                    local before=""
                    [[ $cur == *,* ]] && before=${cur%,*},
                    if [[ ${cur#"$before"} != *=* ]]; then
                        mapfile -t names < <(_quillmark_info "$program" "$effect" controls)
                        _quillmark_reply "$cur" "$before" "=" "${names[@]}"
                        compopt -o nospace 2>/dev/null
                        # Readline replaces only the text after the last '=' of the word.
                        if [[ $cur == *=* && $COMP_WORDBREAKS == *=* ]]; then
                            COMPREPLY=("${COMPREPLY[@]#"${cur%=*}="}")
                        fi
                    fi
                    return ;;
                --bits)
                    mapfile -t COMPREPLY < <(compgen -W '16 24 32f' -- "$cur")
                    return ;;
                --kind)
                    mapfile -t COMPREPLY < <(compgen -W 'response static spectrum level' -- "$cur")
                    return ;;
                --input)
                    compopt -o filenames 2>/dev/null
                    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
                    return ;;
                -o | --output)
                    compopt -o filenames 2>/dev/null
                    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
                    return ;;
                -t | --type)
                    mapfile -t COMPREPLY < <(compgen -W 'wav aiff flac ogg raw' -- "$cur")
                    return ;;
                --block | --rate | --size | --raw-input | --tail | --gain | --normalize | --name | -j | --jobs) return ;;
            esac
            if ((expect_effect)); then
                mapfile -t names < <(_quillmark_effects "$program")
                _quillmark_reply "$cur" "" "" "${names[@]}"
            elif [[ ${words[1]} == info ]]; then
                [[ $cur == -* ]] && mapfile -t COMPREPLY < <(compgen -W '--preset --set --json --help' -- "$cur")
            elif [[ $cur == -* && ${words[1]} == plot ]]; then
                mapfile -t COMPREPLY < <(compgen -W '--preset --set --kind --compare --input --rate --dark --size
                    --output --help' -- "$cur")
            elif [[ $cur == -* ]]; then
                mapfile -t COMPREPLY < <(compgen -W '--preset --set --output --block --bits --type --raw-input --tail
                    --gain --normalize --allow-clip --force --no-clobber --rate-check --quiet --name --jobs
                    --skip-existing --json --help' -- "$cur")
            elif declare -F _filedir >/dev/null; then
                _filedir 'wav|aif|aiff|flac|ogg'
            else
                compopt -o filenames 2>/dev/null
                mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            fi
            ;;
    esac
}
complete -F _quillmark quillmark
