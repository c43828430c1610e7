"""The examples that users paste: the README's and the manual pages', each run as written.

usage: examples_run.py TOOLS_DIR README MAN_PAGE...

Every ```sh block of the README whose commands are the tools' (karvelin-matrix, karvelin-bitmap
and what they are piped to) runs in an empty folder that holds only the pictures the examples
name (and samples.txt, a matrix of 16-bit samples); so does every "$ command" line of the EXAMPLES section of each page as `man -l` renders it.
Each command must succeed. A line for a program that is not installed (octave) is reported and
skipped. The pages' footers carry the release without the commit, and every page's SEE ALSO
names the other two.
"""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

TOOLS, README, PAGES = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3:]
# The first words of the commands that the README's tool examples consist of.
TOOL_COMMANDS = {"karvelin-matrix", "karvelin-bitmap", "python3", "octave", "mkdir", "convert"}
# Debian's python3 (with numpy) before any other on the PATH.
ENV = dict(os.environ, LC_ALL="C", MANWIDTH="80",
           PATH=os.pathsep.join([TOOLS, "/usr/bin", os.environ["PATH"]]))
ENV.pop("MANPAGER", None)
ENV.pop("PAGER", None)


def write_png(name, width, height, depth, color_type, samples):
    """A PNG of the samples (row by row, every channel), unfiltered."""
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[color_type]
    form = ">%d%s" % (width * channels, "H" if depth == 16 else "B")
    raw = b"".join(b"\0" + struct.pack(form, *samples[y * width * channels:(y + 1) * width * channels])
                   for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(name, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth,
                                                                     color_type, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def make_pictures(folder):
    """The pictures that the examples name, made by the tools themselves, and the 16-bit ones and
    one with alpha written here."""
    grey16 = [(i * 2731) % 65536 for i in range(7 * 6)]
    for name in ("scan16.png", "pic16.png", "bild16.png"):
        write_png(os.path.join(folder, name), 7, 6, 16, 0, grey16)
    write_png(os.path.join(folder, "logo.png"), 7, 6, 8, 6, [(i * 37) % 256 for i in range(7 * 6 * 4)])
    with open(os.path.join(folder, "photo16.pgm"), "wb") as f:
        f.write(b"P5 7 6 65535\n" + struct.pack(">42H", *grey16))
    matrix = os.path.join(folder, "seed.txt")
    with open(matrix, "w") as f:
        for y in range(6):
            f.write("\t".join(str((x * 40503 + y * 9176911) % (1 << 24)) for x in range(7)) + "\n")
    bmp = os.path.join(folder, "photo.bmp")
    subprocess.run(["karvelin-bitmap", "-o", bmp, matrix], check=True, env=ENV)
    os.remove(matrix)
    with open(os.path.join(folder, "samples.txt"), "w") as f:
        for y in range(5):
            f.write("\t".join(str((x * 40503 + y * 9176911) % (1 << 16)) for x in range(7)) + "\n")
    for name in ("pic.bmp", "picture.bmp", "bild.bmp"):
        shutil.copy(bmp, os.path.join(folder, name))
    if shutil.which("convert"):
        for name in ("photo.png", "photo.jpg", "scan.tif", "scan.psd"):
            subprocess.run(["convert", bmp, os.path.join(folder, name)], check=True, env=ENV)
        subprocess.run(["convert", bmp, bmp, os.path.join(folder, "scans.tif")], check=True,
                       env=ENV)


def commands_of_block(block):
    """The block's commands: continued lines joined, comments kept (bash ignores them)."""
    text = block.replace("\\\n", " ")
    return [line for line in text.splitlines() if line.strip() and not line.startswith("#")]


def run_all(commands, where, failures):
    with tempfile.TemporaryDirectory() as folder:
        make_pictures(folder)
        for command in commands:
            first = command.split()[0]
            if shutil.which(first, path=ENV["PATH"]) is None:
                print("%s: %s is not installed, skipped: %s" % (where, first, command))
                continue
            run = subprocess.run(["bash", "-c", "set -o pipefail; " + command], cwd=folder,
                                 env=ENV, capture_output=True, text=True)
            if run.returncode != 0:
                failures.append("%s: status %d: %s\n%s" %
                                (where, run.returncode, command, run.stderr))


def main():
    failures = []
    with open(README, encoding="utf-8") as f:
        readme = f.read()
    blocks = re.findall(r"```sh\n(.*?)```", readme, re.S)
    tool_blocks = []
    for block in blocks:
        commands = commands_of_block(block)
        if commands and all(c.split()[0] in TOOL_COMMANDS for c in commands):
            tool_blocks.append(commands)
    if len(tool_blocks) < 3:
        failures.append("README: only %d blocks of the tools' examples found" % len(tool_blocks))
    for i, commands in enumerate(tool_blocks):
        run_all(commands, "README block %d" % (i + 1), failures)

    names = {os.path.basename(page)[:-2] for page in PAGES}
    for page in PAGES:
        name = os.path.basename(page)[:-2]
        text = subprocess.run(["man", "-l", page], env=ENV, capture_output=True, text=True,
                              check=True).stdout
        footer = text.rstrip().splitlines()[-1]
        if "commit" in footer or not re.match(r"\S+ \d+\.\d+\.\d+ ", footer):
            failures.append("%s: footer %r" % (name, footer))
        see_also = text[text.find("SEE ALSO"):]
        for other in names - {name}:
            if other + "(1)" not in see_also:
                failures.append("%s: SEE ALSO does not name %s(1)" % (name, other))
        if name == "karvelin":
            continue
        examples = text[text.find("\nEXAMPLES\n"):text.find("\nSEE ALSO\n")]
        commands = [line.strip()[2:] for line in examples.splitlines()
                    if line.strip().startswith("$ ")]
        if not commands:
            failures.append("%s: no examples" % name)
        run_all(commands, name + "(1)", failures)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
