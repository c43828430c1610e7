"""The German locale that the tools' tests compile for themselves with localedef."""

import os


def with_german_locale(env, locales):
    """`env` with LOCPATH at `locales` and LC_ALL German. glibc's newlocale never frees the search
    list it builds from LOCPATH (argz_add_sep): that leak is the C library's, and only tests set
    LOCPATH, so a sanitizer build is told to pass over it."""
    suppressions = os.path.join(locales, "lsan.supp")
    with open(suppressions, "w") as f:
        f.write("leak:argz_add_sep\n")
    lsan = env.get("LSAN_OPTIONS", "")
    return dict(env, LC_ALL="de_DE.UTF-8", LANGUAGE="", LOCPATH=locales,
                LSAN_OPTIONS=(lsan + ":" if lsan else "") +
                "print_suppressions=0:suppressions=" + suppressions)
