# bash completion for karvelin-matrix                                 -*- shell-script -*-
# The options are those of `karvelin-matrix --help`; tests/cli/test_completion.cpp holds the two
# together.

_comp_karvelin_matrix()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        --form)
            COMPREPLY=($(compgen -W 'winrgb hex normalized' -- "$cur"))
            return
            ;;
        --line-end)
            COMPREPLY=($(compgen -W 'crlf lf' -- "$cur"))
            return
            ;;
        --encoding)
            COMPREPLY=($(compgen -W 'windows-1252 utf-8' -- "$cur"))
            return
            ;;
        --channel)
            COMPREPLY=($(compgen -W 'red green blue gray alpha' -- "$cur"))
            return
            ;;
        --depth)
            COMPREPLY=($(compgen -W '8 16' -- "$cur"))
            return
            ;;
        --output | -o)
            _filedir
            return
            ;;
        --output-dir)
            _filedir -d
            return
            ;;
        --range | --separator | --decimal-separator | --jobs | -j | --page)
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--form= --range= --fraction --gray --separator=
            --decimal-separator= --no-trailing-separator --line-end= --encoding= --portable --channel=
            --channels --depth= --page= --output= -o --output-dir= --jobs= -j --quiet -q --help -h --version' -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi
    # The extensions of the tool's table of what it reads (PictureExtensions in cli/arguments.h);
    # PNG, JPEG, TIFF, GIF, WebP and Netpbm files go by their content, whatever their name.
    _filedir '@(bmp|BMP|ico|ICO|wmf|WMF|emf|EMF|png|PNG|jpg|JPG|jpeg|JPEG|jpe|JPE|jfif|JFIF|tif|TIF|tiff|TIFF|pbm|PBM|pgm|PGM|ppm|PPM|pnm|PNM|pam|PAM|gif|GIF|webp|WEBP)'
} &&
    complete -F _comp_karvelin_matrix karvelin-matrix
