"""numpy.loadtxt and Python's csv read what karvelin-matrix writes with the shaping options.

usage: numpy_reads_matrices.py KARVELIN_MATRIX KARVELIN_BITMAP

A random picture is made by karvelin-bitmap from a Win RGB matrix that numpy writes; every form
and channel that karvelin-matrix writes from it is then read back by numpy.loadtxt and csv.reader
and compared with the values computed here in exact integers.
"""

import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile

import numpy

from german_locale import with_german_locale

MATRIX, BITMAP = sys.argv[1], sys.argv[2]
WIDTH, HEIGHT = 37, 11
ENV = dict(os.environ, LC_ALL="C")
# Octave's command-line interpreter (Debian's octave), where it is installed.
OCTAVE = shutil.which("octave-cli")


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, env=ENV).stdout


def nearest(numerator, denominator):
    """The integer nearest to numerator / denominator (no ties arise for these values)."""
    return (2 * numerator + denominator) // (2 * denominator)




def main():
    rng = numpy.random.default_rng(20261216)
    colors = rng.integers(0, 1 << 24, size=(HEIGHT, WIDTH), dtype=numpy.int64)
    red, green, blue = colors & 0xFF, (colors >> 8) & 0xFF, (colors >> 16) & 0xFF
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "colors.txt")
        picture = os.path.join(folder, "picture.bmp")
        numpy.savetxt(source, colors, fmt="%d", delimiter="\t")
        run(BITMAP, "-o", picture, source)

        range_ = 1000
        exact_normalized = nearest(colors * range_, 16777215)
        hex_texts = numpy.vectorize(lambda r, g, b: "#%02X%02X%02X" % (r, g, b))(red, green, blue)
        forms = [
            (["--form", "winrgb"], colors, int),
            (["--range", str(range_)], exact_normalized, int),
            (["--range", str(range_), "--fraction", "--decimal-separator", "."],
             colors * range_ / 16777215, float),
            (["--channel", "green"], green, int),
            (["--channel", "blue", "--range", "1", "--fraction", "--decimal-separator", "."],
             blue / 255, float),
            (["--form", "hex"], hex_texts, str),
        ]
        shapes = [
            ("\t", ["--line-end", "lf"]),
            (";", ["--line-end", "crlf", "--encoding", "utf-8"]),
            (",", ["--line-end", "lf", "--encoding", "windows-1252"]),
            (" ", []),
        ]
        for form, expected, kind in forms:
            for delimiter, shape in shapes:
                args = form + shape + ["--no-trailing-separator", "--separator", delimiter]
                if delimiter == "," and "--fraction" in form:
                    continue  # the decimal separator would be the separator
                text = run(MATRIX, *args, picture).decode("utf-8")
                name = " ".join(args)
                dtype = str if kind is str else float
                # "#" begins a comment for numpy unless told otherwise.
                loaded = numpy.loadtxt(io.StringIO(text), delimiter=delimiter, dtype=dtype,
                                       ndmin=2, comments=None)
                if loaded.shape != (HEIGHT, WIDTH):
                    failures.append(f"{name}: numpy shape {loaded.shape}")
                elif kind is float:
                    if not numpy.allclose(loaded, expected, rtol=1e-13, atol=1e-13):
                        failures.append(f"{name}: numpy values differ")
                elif not (loaded == expected).all():
                    failures.append(f"{name}: numpy values differ")
                rows = list(csv.reader(io.StringIO(text, newline=""), delimiter=delimiter))
                if len(rows) != HEIGHT or any(len(row) != WIDTH for row in rows):
                    failures.append(f"{name}: csv rows of {sorted({len(r) for r in rows})}")
                elif kind is not float and [[kind(v) for v in row] for row in rows] != \
                        expected.tolist():
                    failures.append(f"{name}: csv values differ")

        # --portable, under a German locale too (a comma for the regional decimals): numpy and,
        # where it is installed, Octave's dlmread read the values as they are. The window's
        # default shape gives Octave a column of zeros more, which is why --portable exists.
        locales = os.path.join(folder, "locales")
        os.mkdir(locales)
        subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8",
                        os.path.join(locales, "de_DE.UTF-8")], capture_output=True)
        german = with_german_locale(ENV, locales)
        if b"," not in subprocess.run([MATRIX, "--range=1", "--fraction", picture], check=True,
                                      capture_output=True, env=german).stdout:
            failures.append("de_DE.UTF-8 made no comma the decimal separator: the test is void")
        for form, expected, kind in forms:
            if kind is str:
                continue  # neither reads "#RRGGBB" as a number
            args = [a for a in form if a not in ("--decimal-separator", ".")] + ["--portable"]
            path = os.path.join(folder, "portable.txt")
            with open(path, "wb") as f:
                f.write(subprocess.run([MATRIX, *args, picture], check=True, capture_output=True,
                                       env=german).stdout)
            name = " ".join(args)
            loaded = numpy.loadtxt(path, delimiter="\t", ndmin=2)
            if loaded.shape != (HEIGHT, WIDTH) or not numpy.allclose(loaded, expected, rtol=1e-13,
                                                                        atol=1e-13):
                failures.append(f"{name}: numpy does not read the portable matrix")
            if OCTAVE:
                octave = subprocess.run(
                    [OCTAVE, "--no-gui", "--norc", "--quiet", "--eval",
                     "format long g; m = dlmread('%s', '\\t'); printf('%%d %%d\\n', size(m)); "
                     "printf('%%.17g\\n', m');" % path],
                    check=True, capture_output=True, text=True, env=ENV).stdout.split()
                shape = tuple(int(v) for v in octave[:2])
                values = numpy.array([float(v) for v in octave[2:]]).reshape(shape)
                if shape != (HEIGHT, WIDTH) or not numpy.allclose(values, expected, rtol=1e-13,
                                                                  atol=1e-13):
                    failures.append(f"{name}: Octave reads {shape}, not the matrix")
        if OCTAVE:
            plain = os.path.join(folder, "window.txt")
            with open(plain, "wb") as f:
                f.write(run(MATRIX, "--form", "winrgb", picture))
            octave = subprocess.run([OCTAVE, "--no-gui", "--norc", "--quiet", "--eval",
                                     "disp(size(dlmread('%s', '\\t')))" % plain],
                                    check=True, capture_output=True, text=True, env=ENV).stdout
            if octave.split() != [str(HEIGHT), str(WIDTH + 1)]:
                failures.append(f"the window's matrix: Octave reads {octave.split()}; the test "
                                "no longer shows what --portable mends")

        # The way back reads what numpy writes: the picture's pixels are the colours.
        back = run(MATRIX, "--form", "winrgb", "--separator", " ", "--no-trailing-separator",
                   picture).decode("ascii")
        if not (numpy.loadtxt(io.StringIO(back), dtype=numpy.int64) == colors).all():
            failures.append("karvelin-bitmap did not keep numpy's colours")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
