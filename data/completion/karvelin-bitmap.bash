# bash completion for karvelin-bitmap                                 -*- shell-script -*-
# The options are those of `karvelin-bitmap --help`; tests/cli/test_completion.cpp holds the two
# together.

_comp_karvelin_bitmap()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        --form)
            COMPREPLY=($(compgen -W 'auto winrgb hex normalized' -- "$cur"))
            return
            ;;
        --encoding)
            COMPREPLY=($(compgen -W 'windows-1252 utf-8' -- "$cur"))
            return
            ;;
        --depth)
            COMPREPLY=($(compgen -W '8 16' -- "$cur"))
            return
            ;;
        --output | -o)
            # A BMP, or with --depth=16 a PNG.
            _filedir '@(bmp|BMP|png|PNG)'
            return
            ;;
        --range | --separator | --decimal-separator)
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--form= --range= --depth= --separator= --decimal-separator=
            --encoding= --output= -o --quiet -q --help -h --version' -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi
    _filedir
} &&
    complete -F _comp_karvelin_bitmap karvelin-bitmap
