#!/usr/bin/python3
"""karvelin-matrix's pixels of PNG, JPEG and Netpbm files against Pillow's.

Makes a table of small files with Pillow, ImageMagick and a PNG and Netpbm writer of its own
(for the colour type, depth and maxval combinations that neither tool writes on request), runs
karvelin-matrix --form winrgb over all of them at once and compares every pixel with
Image.open(reference).convert("RGB"). The reference is the file itself, except where Pillow
cannot read the file at full precision: a 16-bit PNG (Pillow keeps only each sample's high
byte) and PAM (Pillow does not read it) are compared with Pillow's reading of a PPM file that
holds the same samples.

Then the samples at 16 bits (--depth=16): every PNG that Pillow reads at its full precision,
which are those of 8 bits and fewer (Image.convert("RGBA"), times 257) and 16-bit grey (mode
"I", its tRNS applied here), gives its red, green, blue and alpha samples exactly.

Then the hostile files, in one run too: each must fail with one message on standard error
naming it, and leave no output file; the run's exit status is 1.

usage: compare_with_pillow.py KARVELIN_MATRIX WORK_FOLDER
"""

import os
import shutil
import struct
import subprocess
import sys
import warnings
import zlib

import numpy as np
from PIL import Image

warnings.simplefilter("ignore")  # Pillow's advice on palettes with transparency
TOOL = sys.argv[1]
WORK = sys.argv[2]
W, H = 13, 7  # odd sides: bit packing, row padding and every interlace pass get their edges
rng = np.random.default_rng(20261216)
failures = []


def path(name):
    return os.path.join(WORK, name)


# --- Writers of our own ----------------------------------------------------------------------

def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def pack_row(row, depth):
    """One scanline's samples (a flat array) packed at `depth` bits, without the filter byte."""
    if depth == 16:
        return b"".join(struct.pack(">H", int(v)) for v in row)
    if depth == 8:
        return bytes(int(v) for v in row)
    per = 8 // depth
    out = bytearray()
    for i in range(0, len(row), per):
        byte = 0
        for j in range(per):
            v = int(row[i + j]) if i + j < len(row) else 0
            byte |= v << (8 - depth * (j + 1))
        out.append(byte)
    return bytes(out)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]


def write_png(name, samples, depth, color_type, palette=None, trns=None, interlace=False):
    """samples: (h, w, channels) integers; palette: list of (r, g, b)."""
    h, w = samples.shape[:2]
    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    raw = bytearray()
    for x0, y0, dx, dy in passes:
        part = samples[y0::dy, x0::dx]
        if part.shape[0] == 0 or part.shape[1] == 0:
            continue
        for row in part:
            raw += b"\0" + pack_row(row.reshape(-1), depth)
    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, color_type, 0, 0, int(interlace)))
    if palette is not None:
        data += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    if trns is not None:
        data += chunk(b"tRNS", trns)
    data += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path(name), "wb") as f:
        f.write(data)
    return name


def write_ppm(name, rgb, maxval):
    """A raw PPM (P6) of the samples (h, w, 3), for the 16-bit and PAM references."""
    h, w = rgb.shape[:2]
    dtype = ">u2" if maxval > 255 else "u1"
    with open(path(name), "wb") as f:
        f.write(b"P6\n%d %d\n%d\n" % (w, h, maxval) + rgb.astype(dtype).tobytes())
    return name


def write_netpbm(name, kind, samples, maxval=None, tuple_type=None, comment=True):
    """P1 to P7 of the samples (h, w, depth); plain forms with comments and ragged lines."""
    h, w, depth = samples.shape
    head = b"P%d\n" % kind
    if comment:
        head += b"# made by compare_with_pillow.py\n"
    if kind == 7:
        head += b"WIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL %d\n" % (w, h, depth, maxval)
        if tuple_type:
            head += b"TUPLTYPE " + tuple_type + b"\n"
        head += b"ENDHDR\n"
    elif kind in (1, 4):
        head += b"%d %d\n" % (w, h)
    else:
        head += b"%d  %d\t%d\n" % (w, h, maxval)
    flat = samples.reshape(-1)
    if kind == 1:
        body = "".join("%d" % v + ("\n" if i % 17 == 16 else "") for i, v in enumerate(flat))
        body = body.encode()
    elif kind in (2, 3):
        body = b"".join(b"%d%s" % (v, b"\n" if i % 11 == 10 else b" ") for i, v in enumerate(flat))
    elif kind == 4:
        body = b"".join(pack_row(row.reshape(-1), 1) for row in samples)
    else:
        body = flat.astype(">u2" if maxval > 255 else "u1").tobytes()
    with open(path(name), "wb") as f:
        f.write(head + body)
    return name


def magick(name, source, *options, coder=""):
    """ImageMagick's `convert`; `coder` forces an output variant ("PNG48")."""
    subprocess.run(["convert", path(source), *options, (coder + ":" if coder else "") + path(name)],
                   check=True)
    return name


def pillow_save(name, image, **options):
    image.save(path(name), **options)
    return name


# --- Comparison ------------------------------------------------------------------------------

pending = []  # (file, reference) pairs, converted in one run of the tool


def compare(name, reference=None):
    pending.append((name, reference or name))


def run_tool(names, out, options=("--form", "winrgb", "--separator", " ")):
    """One run over many pictures: links with distinct stems, so that --output-dir gives each
    its own NAME.txt. Returns the exit status, standard error and the link of each name."""
    os.makedirs(out)
    links = {}
    for i, name in enumerate(names):
        link = os.path.join(out, "case%03d%s" % (i, os.path.splitext(name)[1]))
        os.symlink(path(name), link)
        links[name] = link
    result = subprocess.run([TOOL, *options, "-q", "--output-dir", out, *links.values()],
                            capture_output=True,
                            env=dict(os.environ, LC_ALL="C"), timeout=300)
    return result.returncode, result.stderr.decode(errors="replace"), links


def run_comparisons():
    status, errors, links = run_tool([name for name, _ in pending], path("out"))
    if status != 0:
        failures.append("conversion failed (%d): %s" % (status, errors))
    for name, reference in pending:
        expected = np.array(Image.open(path(reference)).convert("RGB"), dtype=np.int64)
        matrix = os.path.splitext(links[name])[0] + ".txt"
        if not os.path.exists(matrix):
            failures.append("%s: not converted" % name)
            continue
        with open(matrix, "rb") as f:
            rows = [list(map(int, line.split())) for line in f.read().decode().split("\r\n")
                    if line]
        values = np.array(rows, dtype=np.int64).reshape(len(rows), -1)
        got = np.stack([values & 0xFF, values >> 8 & 0xFF, values >> 16 & 0xFF], axis=-1)
        problem = None
        if got.shape != expected.shape:
            problem = "size %s, Pillow %s" % (got.shape[:2], expected.shape[:2])
        elif not np.array_equal(got, expected):
            differ = (got != expected).any(axis=-1)
            y, x = np.argwhere(differ)[0]
            problem = "%d pixels differ, first at (%d, %d): %s, Pillow %s" % (
                int(differ.sum()), x, y, list(got[y, x]), list(expected[y, x]))
        print("%-34s %s" % (name, problem or "identical"))
        if problem:
            failures.append("%s: %s" % (name, problem))


def read_matrix(matrix):
    with open(matrix, "rb") as f:
        rows = [list(map(int, line.split())) for line in f.read().decode().splitlines() if line]
    return np.array(rows, dtype=np.int64).reshape(len(rows), -1)


def pillow_samples(name):
    """The 16-bit samples (h, w, 4) of a PNG that Pillow reads at full precision, or None."""
    with open(path(name), "rb") as f:
        depth = f.read(25)[24]
    image = Image.open(path(name))
    if image.mode == "I":
        grey = np.array(image, dtype=np.int64)
        alpha = np.full(grey.shape, 65535, dtype=np.int64)
        if "transparency" in image.info:
            alpha[grey == image.info["transparency"]] = 0
        return np.stack([grey, grey, grey, alpha], axis=-1)
    if depth == 16:
        return None  # Pillow keeps the high bytes only
    return np.array(image.convert("RGBA"), dtype=np.int64) * 257


def run_sample_comparisons():
    names = [name for name, _ in pending if name.endswith(".png")]
    expected = {name: pillow_samples(name) for name in names}
    names = [name for name in names if expected[name] is not None]
    got = {name: [] for name in names}
    for label, options in (("rgb", ("--channels",)), ("alpha", ("--channel=alpha",))):
        status, errors, links = run_tool(names, path("samples_" + label),
                                         ("--depth=16", "--portable", *options))
        if status != 0:
            failures.append("samples (%s) failed (%d): %s" % (label, status, errors))
            return
        for name in names:
            stem = os.path.splitext(links[name])[0]
            suffixes = (".red", ".green", ".blue") if label == "rgb" else ("",)
            got[name] += [read_matrix(stem + suffix + ".txt") for suffix in suffixes]
    for name in names:
        values = np.stack(got[name], axis=-1)
        problem = None
        if values.shape != expected[name].shape:
            problem = "size %s, Pillow %s" % (values.shape[:2], expected[name].shape[:2])
        elif not np.array_equal(values, expected[name]):
            differ = (values != expected[name]).any(axis=-1)
            y, x = np.argwhere(differ)[0]
            problem = "%d samples differ, first at (%d, %d): %s, Pillow %s" % (
                int(differ.sum()), x, y, list(values[y, x]), list(expected[name][y, x]))
        print("%-34s %s" % ("16-bit " + name, problem or "identical"))
        if problem:
            failures.append("16-bit %s: %s" % (name, problem))


def samples(maximum, channels):
    return rng.integers(0, maximum + 1, size=(H, W, channels))


def rgb_of(values):
    """Grey or grey+alpha or RGB(A) samples as the RGB samples of a reference PPM."""
    if values.shape[2] <= 2:
        return np.repeat(values[:, :, :1], 3, axis=2)
    return values[:, :, :3]


def png_table():
    # Every colour type at every depth it allows, plain and interlaced.
    for depth in (1, 2, 4, 8, 16):
        grey = samples(2 ** depth - 1, 1)
        for interlace in (False, True):
            name = "grey%d%s.png" % (depth, "i" if interlace else "")
            write_png(name, grey, depth, 0, interlace=interlace)
            compare(name, write_ppm(name + ".ppm", rgb_of(grey), 65535) if depth == 16 else None)
        palette = [tuple(int(c) for c in rng.integers(0, 256, 3)) for _ in range(2 ** min(depth, 8))]
        if depth <= 8:
            indices = samples(len(palette) - 1, 1)
            for interlace in (False, True):
                name = "palette%d%s.png" % (depth, "i" if interlace else "")
                compare(write_png(name, indices, depth, 3, palette=palette, interlace=interlace))
            # tRNS shorter than the palette, as writers make it
            trns = bytes(int(a) for a in rng.integers(0, 256, max(1, len(palette) // 2)))
            compare(write_png("palette%d_trns.png" % depth, indices, depth, 3, palette=palette,
                              trns=trns))
    for depth in (8, 16):
        top = 2 ** depth - 1
        for color_type, channels, label in ((2, 3, "rgb"), (4, 2, "greyalpha"), (6, 4, "rgba")):
            values = samples(top, channels)
            for interlace in (False, True):
                name = "%s%d%s.png" % (label, depth, "i" if interlace else "")
                write_png(name, values, depth, color_type, interlace=interlace)
                compare(name, write_ppm(name + ".ppm", rgb_of(values), 65535) if depth == 16
                        else None)
        grey = samples(top, 1)
        key = int(grey[0, 0, 0])
        name = write_png("grey%d_trns.png" % depth, grey, depth, 0, trns=struct.pack(">H", key))
        compare(name, write_ppm(name + ".ppm", rgb_of(grey), 65535) if depth == 16 else None)
        rgb = samples(top, 3)
        name = write_png("rgb%d_trns.png" % depth, rgb, depth, 2,
                         trns=struct.pack(">HHH", *(int(v) for v in rgb[0, 0])))
        compare(name, write_ppm(name + ".ppm", rgb, 65535) if depth == 16 else None)

    # As Pillow writes them.
    photo = Image.fromarray(samples(255, 3).astype(np.uint8))
    compare(pillow_save("pillow_rgb.png", photo))
    compare(pillow_save("pillow_rgba.png", Image.fromarray(samples(255, 4).astype(np.uint8))))
    compare(pillow_save("pillow_l.png", photo.convert("L")))
    compare(pillow_save("pillow_la.png", photo.convert("LA")))
    compare(pillow_save("pillow_1.png", photo.convert("1")))
    compare(pillow_save("pillow_p.png", photo.convert("P", palette=Image.ADAPTIVE, colors=40)))
    compare(pillow_save("pillow_p_trns.png", photo.convert("P"), transparency=3))
    compare(pillow_save("pillow_optimized.png", photo, optimize=True, compress_level=9))

    # As ImageMagick writes them.
    source16 = samples(65535, 3)
    write_ppm("source16.ppm", source16, 65535)
    compare(magick("magick48.png", "source16.ppm", coder="PNG48"), "source16.ppm")
    write_ppm("source8.ppm", samples(255, 3), 255)
    compare(magick("magick24.png", "source8.ppm"))
    compare(magick("magick24i.png", "source8.ppm", "-interlace", "PNG"))
    compare(magick("magick8.png", "source8.ppm", "-colors", "50", coder="PNG8"))
    compare(magick("magick_grey4.png", "source8.ppm", "-colorspace", "Gray", "-depth", "4"))
    compare(magick("magick32.png", "source8.ppm", "-alpha", "set", "-channel", "A", "-evaluate",
                   "set", "40%", coder="PNG32"))


def jpeg_table():
    photo = Image.fromarray(
        np.clip(np.add.outer(np.arange(H * 4) * 6, np.arange(W * 4) * 3)[:, :, None] +
                samples(60, 3).repeat(4, 0).repeat(4, 1), 0, 255).astype(np.uint8))
    compare(pillow_save("pillow.jpg", photo, quality=85))
    compare(pillow_save("pillow444.jpg", photo, quality=95, subsampling=0))
    compare(pillow_save("pillow_progressive.jpg", photo, progressive=True))
    compare(pillow_save("pillow_grey.jpg", photo.convert("L")))
    compare(pillow_save("pillow_cmyk.jpg", photo.convert("CMYK")))
    photo.save(path("source.ppm"))
    compare(magick("magick.jpg", "source.ppm"))
    compare(magick("magick422.jpg", "source.ppm", "-sampling-factor", "2x1"))
    compare(magick("magick_progressive.jpg", "source.ppm", "-interlace", "JPEG"))
    compare(magick("magick_grey.jpg", "source.ppm", "-colorspace", "Gray"))
    compare(magick("magick_cmyk.jpg", "source.ppm", "-colorspace", "CMYK"))
    compare(magick("magick_rgb.jpg", "source.ppm", "-define", "jpeg:colorspace=2"))


def netpbm_table():
    for maxval in (1, 2, 6, 100, 255, 1000, 65535):
        grey = samples(maxval, 1)
        rgb = samples(maxval, 3)
        for kind in (2, 5):
            name = write_netpbm("grey_p%d_%d.pgm" % (kind, maxval), kind, grey, maxval)
            # Pillow clips a PGM above maxval 255 at 255 instead of scaling it: the same samples
            # as a PPM are the reference there.
            compare(name, write_ppm(name + ".ppm", rgb_of(grey), maxval) if maxval > 255 else None)
        for kind in (3, 6):
            compare(write_netpbm("rgb_p%d_%d.ppm" % (kind, maxval), kind, rgb, maxval))
    bits = samples(1, 1)
    compare(write_netpbm("bits_p1.pbm", 1, bits))
    compare(write_netpbm("bits_p4.pbm", 4, bits))
    # PAM; the reference is the PPM of the same samples.
    for label, depth, tuple_type, maxval in (("rgb", 3, b"RGB", 255),
                                             ("rgb_alpha", 4, b"RGB_ALPHA", 65535),
                                             ("grey", 1, b"GRAYSCALE", 1000),
                                             ("grey_alpha", 2, b"GRAYSCALE_ALPHA", 255),
                                             ("bw", 1, b"BLACKANDWHITE", 1),
                                             ("bw_alpha", 2, b"BLACKANDWHITE_ALPHA", 1),
                                             ("untyped", 3, None, 4095)):
        values = samples(maxval, depth)
        name = write_netpbm("pam_%s.pam" % label, 7, values, maxval, tuple_type)
        compare(name, write_ppm(name + ".ppm", rgb_of(values), maxval))
    # As Pillow and ImageMagick write them.
    photo = Image.fromarray(samples(255, 3).astype(np.uint8))
    compare(pillow_save("pillow.ppm", photo))
    compare(pillow_save("pillow.pgm", photo.convert("L")))
    compare(pillow_save("pillow.pbm", photo.convert("1")))
    compare(magick("magick_plain.ppm", "pillow.ppm", "-compress", "none"))
    compare(magick("magick_plain.pgm", "pillow.ppm", "-compress", "none", "-colorspace", "Gray"))
    compare(magick("magick.pbm", "pillow.ppm", "-monochrome"))
    compare(magick("magick16.ppm", "pillow.ppm", "-depth", "16"))
    write_ppm("magick_pam.ppm", np.array(photo), 255)
    magick("magick.pam", "pillow.ppm")
    compare("magick.pam", "magick_pam.ppm")


# --- Hostile files ---------------------------------------------------------------------------

def hostile_table():
    good_png = open(path("rgb8.png"), "rb").read()
    good_jpeg = open(path("pillow_progressive.jpg"), "rb").read()
    bad_crc = bytearray(good_png)
    bad_crc[29] ^= 0xFF  # inside the IHDR chunk's CRC
    huge = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 100000, 100000, 8, 2,
                                                             0, 0, 0))
    # A bomb: a few kilobytes that inflate to a 17000 x 17000 picture, beyond the pixel limit.
    # Interlaced, so that it is read whole and the limit applies (a PNG without interlacing
    # streams in a few rows of memory, whatever its size, and would convert).
    rows = (b"\0" + bytes(17000 // 8 + 1)) * 17000
    bomb = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 17000, 17000, 1, 0,
                                                              0, 0, 1)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
    # A JPEG whose frame header declares 60000 x 60000, beyond the pixel limit, and a bomb: a
    # progressive file of a few hundred bytes that declares 16000 x 16000, within the limit, and
    # whose scans end long before the picture does.
    frame = good_jpeg.index(b"\xff\xc2") + 5
    huge_jpeg = good_jpeg[:frame] + struct.pack(">HH", 60000, 60000) + good_jpeg[frame + 4:]
    bomb_jpeg = good_jpeg[:frame] + struct.pack(">HH", 16000, 16000) + good_jpeg[frame + 4:]
    # A progressive JPEG whose first scan (the DC one, which reads the same bits every time)
    # comes 600 times: each repetition is a pass over the whole picture.
    first = good_jpeg.index(b"\xff\xda")
    end = first + 2
    while good_jpeg[end] != 0xFF or good_jpeg[end + 1] == 0 or 0xD0 <= good_jpeg[end + 1] <= 0xD7:
        end += 1
    many_scans = good_jpeg[:end] + good_jpeg[first:end] * 600 + good_jpeg[end:]
    cases = {
        "truncated.png": good_png[: len(good_png) // 2],
        "bad_crc.png": bytes(bad_crc),
        "huge_ihdr.png": huge + chunk(b"IEND", b""),
        "bomb.png": bomb,
        "signature_only.png": b"\x89PNG\r\n\x1a\n",
        "truncated.jpg": good_jpeg[: len(good_jpeg) * 2 // 3],
        "header_only.jpg": b"\xff\xd8\xff\xe0",
        "huge.jpg": huge_jpeg,
        "bomb.jpg": bomb_jpeg,
        "many_scans.jpg": many_scans,
        "huge_side.ppm": b"P6\n99999999999 1\n255\n\0\0\0",
        "huge_area.ppm": b"P6\n100000 100000\n255\n\0\0\0",
        "maxval0.pgm": b"P5\n1 1\n0\n\0",
        "maxval_big.pgm": b"P2\n1 1\n70000\n5\n",
        "garbage.ppm": b"P3\n2 1\n255\n1 2 3 4 x 6\n",
        "sample_above_maxval.pgm": b"P2\n2 1\n10\n5 11\n",
        "short_raw.ppm": b"P6\n4 4\n255\n" + bytes(10),
        "pam_no_end.pam": b"P7\nWIDTH 2\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\n",
        "pam_bad_depth.pam": b"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n"
                             b"\0\0",
        "pam_unknown.pam": b"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n\0",
    }
    for name, data in cases.items():
        with open(path(name), "wb") as f:
            f.write(data)
    status, errors, links = run_tool(list(cases), path("hostile"))
    lines = errors.splitlines()
    if status != 1:
        failures.append("hostile files: exit status %d" % status)
    for name, link in links.items():
        said = [line for line in lines if line.startswith(link + ": ")]
        left = os.path.exists(os.path.splitext(link)[0] + ".txt")
        print("%-34s %s" % (name, said[0][len(link) + 2:] if said else "NO MESSAGE"))
        if len(said) != 1 or left:
            failures.append("%s: messages %r, output left %s" % (name, said, left))


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    png_table()
    jpeg_table()
    netpbm_table()
    run_comparisons()
    run_sample_comparisons()
    hostile_table()
    if failures:
        print("\n".join(["", "FAILED:"] + failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
