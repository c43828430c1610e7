"""Every message of the command-line tools is in one language, and names its input once.

usage: messages_one_language.py KARVELIN_MATRIX KARVELIN_BITMAP SOURCE_DIR

The words of each language are taken from the tools' own catalogs (cli/cli_texts.h,
cli/bitmap_texts.h): a word that only the English texts use is English, one that only the German
texts use is German. Each catalog text must hold no word of the other language. Then the tools
run a table of failing command lines under LC_ALL=C and under de_DE.UTF-8 (compiled here with
localedef); every line they print must hold no word of the other language (the system's reasons
included), and a line "NAME: message" must not name NAME again.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

from german_locale import with_german_locale

MATRIX, BITMAP, SOURCE = (os.path.abspath(a) for a in sys.argv[1:4])

LITERAL = r'"(?:[^"\\]|\\.)*"'
PAIR = re.compile(r"\{\s*((?:%s\s*)+),\s*((?:%s\s*)+)\}" % (LITERAL, LITERAL))
WORD = re.compile(r"[A-Za-zÄÖÜäöüß]+")
# Words of the C library's English reasons that the catalogs do not use.
SYSTEM_ENGLISH = {"such", "directory", "denied", "space", "left", "device", "permission"}


def unquote(group):
    """The text of adjacent C string literals (the catalogs use only these escapes)."""
    text = "".join(p[1:-1] for p in re.findall(LITERAL, group))
    escapes = {"n": "\n", "t": "\t", "r": "\r", '"': '"', "\\": "\\"}
    return re.sub(r"\\(.)", lambda m: escapes.get(m.group(1), m.group(1)), text)


def catalog():
    pairs = []
    for name in ("cli/cli_texts.h", "cli/bitmap_texts.h"):
        with open(os.path.join(SOURCE, name), encoding="utf-8") as f:
            text = f.read()
        for german, english in PAIR.findall(text):
            german, english = unquote(german), unquote(english)
            if "\n" in german:  # the help, which quotes options and commands
                continue
            pairs.append((german, english))
    return pairs


def words(text):
    # Options, placeholders, the programs' names and quotations (of values, of a library's own
    # text) are no language.
    text = re.sub(r"karvelin-[a-z]+|--?[a-z][a-z-]*|%s|'[^']*'|„[^“]*“|\"[^\"]*\"", " ", text)
    return {w.lower() for w in WORD.findall(text)}


def run(tool, args, env, folder, stdin=b""):
    return subprocess.run([tool] + args, input=stdin, capture_output=True, env=env,
                          cwd=folder).stderr.decode("utf-8")




def main():
    pairs = catalog()
    if len(pairs) < 50:
        print("the catalogs were not read: %d texts" % len(pairs))
        return 1
    german_words = set().union(*(words(g) for g, _ in pairs))
    english_words = set().union(*(words(e) for _, e in pairs))
    only_german = german_words - english_words
    only_english = (english_words - german_words) | SYSTEM_ENGLISH
    failures = []
    for german, english in pairs:
        if words(german) & only_english:
            failures.append("catalog, German: %r holds %s" % (german, words(german) & only_english))
        if words(english) & only_german:
            failures.append("catalog, English: %r holds %s" % (english, words(english) & only_german))

    with tempfile.TemporaryDirectory() as folder:
        locales = os.path.join(folder, "locales")
        os.mkdir(locales)
        if subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8",
                           os.path.join(locales, "de_DE.UTF-8")],
                          capture_output=True).returncode not in (0, 1):
            print("localedef cannot make de_DE.UTF-8 here")
            return 77
        bmp = (b"BM" + (62).to_bytes(4, "little") + b"\0" * 4 + (54).to_bytes(4, "little") +
               (40).to_bytes(4, "little") + (2).to_bytes(4, "little") + (2).to_bytes(4, "little") +
               (1).to_bytes(2, "little") + (24).to_bytes(2, "little") + b"\0" * 24)
        files = {
            "short.bmp": bmp + b"\0" * 4,  # the rows are missing
            "bad.pgm": b"P2 2 1 9 3 x",
            "gif.bmp": b"GIF89a" + b"\0" * 20,
            "bad.png": b"\x89PNG\r\n\x1a\n" + b"\0" * 30,
            "plain.txt": b"hello",
            "matrix.txt": b"1\t2\t\r\n3\tx\t\r\n",
            "folder.bmp/x": None,
        }
        for name, data in files.items():
            path = os.path.join(folder, name)
            if data is None:
                os.makedirs(os.path.dirname(path))
                continue
            with open(path, "wb") as f:
                f.write(data)
        shutil.copy(os.path.join(folder, "short.bmp"), os.path.join(folder, "ok.bmp"))
        with open(os.path.join(folder, "ok.bmp"), "r+b") as f:
            f.seek(0, 2)
            f.write(b"\0" * 16)
        cases = [
            (MATRIX, ["missing.bmp"]),
            (MATRIX, ["short.bmp", "bad.pgm", "gif.bmp", "bad.png", "plain.txt", "folder.bmp"]),
            (MATRIX, ["--rang=0", "ok.bmp"]),
            (MATRIX, ["--out=x", "ok.bmp"]),
            (MATRIX, ["--bogus", "ok.bmp"]),
            (MATRIX, ["--form"]),
            (MATRIX, ["--gray=1", "ok.bmp"]),
            (MATRIX, ["-o", "no/such/x.txt", "ok.bmp"]),
            (MATRIX, ["-o", "/dev/full", "ok.bmp"]),
            (MATRIX, ["--output-dir", "folder.bmp/x", "ok.bmp"]),
            (MATRIX, ["--channels", "ok.bmp"]),
            (MATRIX, ["-", "-"]),
            (MATRIX, ["-o", "ok.bmp", "ok.bmp"]),
            (BITMAP, ["missing.txt"]),
            (BITMAP, ["matrix.txt", "-o", "out.bmp"]),
            (BITMAP, ["ok.bmp", "-o", "out.bmp"]),
            (BITMAP, ["-o", "/dev/full", "-"]),
        ]
        languages = [
            ("C", dict(os.environ, LC_ALL="C", LANGUAGE=""), only_german),
            ("de_DE.UTF-8", with_german_locale(os.environ, locales), only_english),
        ]
        names = {a for _, args in cases for a in args if not a.startswith("-")}
        names |= {os.path.join(a, "ok.txt") for a in names}
        for locale, env, foreign in languages:
            german_seen = False
            for tool, args in cases:
                stdin = b"" if "-" not in args else b"1\t\r\n"
                err = run(tool, args, env, folder, stdin)
                if not err:
                    failures.append("%s %s: no message" % (locale, args))
                for line in err.splitlines():
                    name, _, message = line.partition(": ")
                    if name not in ("karvelin-matrix", "karvelin-bitmap") and name in message:
                        failures.append("%s %s: %r names %s twice" % (locale, args, line, name))
                    # The file names that the line names are no language.
                    for known in sorted(names, key=len, reverse=True):
                        line = line.replace(known, " ")
                    if words(line) & only_german:
                        german_seen = True
                    if words(line) & foreign:
                        failures.append("%s %s: %r holds %s" %
                                        (locale, args, line, words(line) & foreign))
            if locale != "C" and not german_seen:
                failures.append("de_DE.UTF-8: no German message at all (is the locale made?)")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
