#!/usr/bin/python3
"""karvelin-matrix's pixels of PNG, JPEG, TIFF, GIF, WebP and Netpbm files against Pillow's.

Makes a table of small files with Pillow, ImageMagick and a PNG, GIF and Netpbm writer of its
own (for the colour type, depth and maxval combinations that neither tool writes on request, and
GIFs whose first image does not cover the screen or uses indices past its palette), runs
karvelin-matrix --form winrgb over all of them at once and compares every pixel with
Image.open(reference).convert("RGB"). The reference is the file itself, except where Pillow
cannot read the file at full precision: a 16-bit PNG (Pillow keeps only each sample's high
byte), a 16-bit TIFF (the same) and PAM (Pillow does not read it) are compared with Pillow's
reading of a PPM file that holds the same samples.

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


def gif_lzw(indices, code_size):
    """LZW image data of literal codes only, a clear code before the table would widen them."""
    clear = 1 << code_size
    codes = [clear]
    run = 0
    for v in indices:
        if run == clear - 3:
            codes.append(clear)
            run = 0
        codes.append(int(v))
        run += 1
    codes.append(clear + 1)
    bits = count = 0
    packed = bytearray()
    for code in codes:
        bits |= code << count
        count += code_size + 1
        while count >= 8:
            packed.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        packed.append(bits)
    data = bytes([code_size])
    for i in range(0, len(packed), 255):
        data += bytes([len(packed[i:i + 255])]) + packed[i:i + 255]
    return data + b"\0"


def gif_table_bytes(colors, bits):
    table = b"".join(bytes(c) for c in colors)
    return table + bytes(3 * (1 << bits) - len(table))


def write_gif(name, screen, frames, palette=None, bits=None, background=0):
    """frames: dicts of x, y, indices (h, w), and optionally local (palette), transparency,
    interlace. A palette of `bits` bits; index values may lie past the colours given."""
    bits = bits or max(1, (len(palette) - 1).bit_length()) if palette is not None else 0
    flags = 0x80 | (bits - 1) if palette is not None else 0
    data = b"GIF89a" + struct.pack("<HHBBB", screen[0], screen[1], flags, background, 0)
    if palette is not None:
        data += gif_table_bytes(palette, bits)
    for frame in frames:
        if frame.get("transparency") is not None:
            data += b"\x21\xf9\x04" + bytes([1, 0, 0, frame["transparency"], 0])
        indices = frame["indices"]
        h, w = indices.shape
        local = frame.get("local")
        local_bits = max(1, (len(local) - 1).bit_length()) if local is not None else 0
        image_flags = (0x80 | (local_bits - 1)) if local is not None else 0
        rows = list(range(h))
        if frame.get("interlace"):
            image_flags |= 0x40
            rows = [y for first, step in ((0, 8), (4, 8), (2, 4), (1, 2))
                    for y in range(first, h, step)]
        data += b"," + struct.pack("<HHHHB", frame["x"], frame["y"], w, h, image_flags)
        if local is not None:
            data += gif_table_bytes(local, local_bits)
        data += gif_lzw(indices[rows].reshape(-1), 8)
    with open(path(name), "wb") as f:
        f.write(data + b";")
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


def tiff_table():
    photo = Image.fromarray(samples(255, 3).astype(np.uint8))
    rgba = Image.fromarray(samples(255, 4).astype(np.uint8))
    # As Pillow writes them: every compression it has, every mode that TIFF holds.
    for compression in ("raw", "tiff_lzw", "tiff_adobe_deflate", "packbits", "jpeg"):
        compare(pillow_save("pillow_rgb_%s.tif" % compression, photo, compression=compression))
    compare(pillow_save("pillow_rgba.tif", rgba, compression="tiff_lzw"))
    compare(pillow_save("pillow_l.tif", photo.convert("L")))
    compare(pillow_save("pillow_la.tif", rgba.convert("LA"), compression="tiff_adobe_deflate"))
    compare(pillow_save("pillow_1.tif", photo.convert("1")))
    compare(pillow_save("pillow_1_g4.tif", photo.convert("1"), compression="group4"))
    compare(pillow_save("pillow_p.tif", photo.convert("P", palette=Image.ADAPTIVE, colors=40)))
    compare(pillow_save("pillow_cmyk.tif", photo.convert("CMYK"), compression="tiff_lzw"))
    compare(pillow_save("pillow_ycbcr_jpeg.tif", photo.convert("YCbCr"), compression="jpeg"))
    # 16-bit grey: Pillow keeps it as I;16 and clips it at 255 in convert("RGB"); the same
    # samples as a PPM are the reference.
    grey16 = samples(65535, 1)
    Image.fromarray(grey16[:, :, 0].astype(np.uint16), "I;16").save(path("pillow_i16.tif"))
    compare("pillow_i16.tif", write_ppm("pillow_i16.ppm", rgb_of(grey16), 65535))
    # As ImageMagick writes them: tiles, planes, 16 bits, min-is-white, palette, bits, JPEG
    # (YCbCr), associated alpha, pages.
    write_ppm("tiff_source8.ppm", samples(255, 3), 255)
    source16 = samples(65535, 3)
    write_ppm("tiff_source16.ppm", source16, 65535)
    write_netpbm("tiff_grey16.pgm", 5, grey16, 65535)
    compare(magick("magick_tiled.tif", "tiff_source8.ppm", "-define", "tiff:tile-geometry=16x16",
                   "-compress", "LZW"))
    compare(magick("magick_planar.tif", "tiff_source8.ppm", "-interlace", "Plane", "-compress",
                   "Zip"))
    compare(magick("magick_planar_tiled.tif", "tiff_source8.ppm", "-interlace", "Plane",
                   "-define", "tiff:tile-geometry=16x16"))
    compare(magick("magick_rows.tif", "tiff_source8.ppm", "-define", "tiff:rows-per-strip=2",
                   "-compress", "RLE"))
    compare(magick("magick48.tif", "tiff_source16.ppm", "-depth", "16", "-compress", "Zip"),
            "tiff_source16.ppm")
    compare(magick("magick48_tiled.tif", "tiff_source16.ppm", "-depth", "16", "-define",
                   "tiff:tile-geometry=16x16"), "tiff_source16.ppm")
    compare(magick("magick_grey16.tif", "tiff_grey16.pgm", "-depth", "16"),
            write_ppm("tiff_grey16.ppm", rgb_of(grey16), 65535))
    compare(magick("magick_white.tif", "tiff_source8.ppm", "-colorspace", "Gray", "-define",
                   "quantum:polarity=min-is-white"))
    compare(magick("magick_white1.tif", "tiff_source8.ppm", "-monochrome", "-define",
                   "quantum:polarity=min-is-white"))
    compare(magick("magick_palette.tif", "tiff_source8.ppm", "-colors", "20", "-type", "Palette"))
    compare(magick("magick_grey4.tif", "tiff_source8.ppm", "-colorspace", "Gray", "-depth", "4"))
    compare(magick("magick_jpeg.tif", "tiff_source8.ppm", "-compress", "JPEG"))
    compare(magick("magick_msb.tif", "tiff_source8.ppm", "-define", "tiff:endian=msb"))
    compare(magick("magick48_msb.tif", "tiff_source16.ppm", "-depth", "16", "-define",
                   "tiff:endian=msb", "-compress", "LZW"), "tiff_source16.ppm")
    compare(magick("magick_associated.tif", "tiff_source8.ppm", "-alpha", "set", "-channel", "A",
                   "-evaluate", "set", "40%", "+channel", "-define", "tiff:alpha=associated"))
    compare(magick("magick_pages.tif", "tiff_source8.ppm", path("pillow.ppm")))


def gif_table():
    photo = Image.fromarray(samples(255, 3).astype(np.uint8))
    compare(pillow_save("pillow_p.gif", photo.convert("P", palette=Image.ADAPTIVE, colors=40)))
    compare(pillow_save("pillow_rgb.gif", photo))
    compare(pillow_save("pillow_l.gif", photo.convert("L")))
    compare(pillow_save("pillow_1.gif", photo.convert("1")))
    compare(pillow_save("pillow_trns.gif", photo.convert("P", palette=Image.ADAPTIVE, colors=8),
                        transparency=2))
    # Pillow interlaces sides of 16 and more only.
    big = Image.fromarray(rng.integers(0, 256, size=(19, 23, 3)).astype(np.uint8))
    compare(pillow_save("pillow_interlaced.gif", big.convert("P", palette=Image.ADAPTIVE,
                                                            colors=30), interlace=True))
    frames = [Image.fromarray(samples(255, 3).astype(np.uint8)).convert("P") for _ in range(3)]
    compare(pillow_save("pillow_frames.gif", frames[0], save_all=True, append_images=frames[1:],
                        duration=30, loop=0))
    compare(magick("magick.gif", "source8.ppm"))
    compare(magick("magick_interlaced.gif", "source8.ppm", "-interlace", "GIF"))
    # Our own: the first image inside the screen (outside: index 0, or the transparent index),
    # a local palette, indices past the palette (grey levels in Pillow), and endless frames.
    palette = [tuple(int(c) for c in rng.integers(0, 256, 3)) for _ in range(16)]
    inner = rng.integers(0, 16, size=(4, 9))
    compare(write_gif("inner.gif", (W, H), [dict(x=2, y=1, indices=inner)], palette,
                      background=5))
    compare(write_gif("inner_trns.gif", (W, H), [dict(x=4, y=3, indices=inner, transparency=7)],
                      palette))
    compare(write_gif("inner_interlaced_local.gif", (W, H + 10),
                      [dict(x=1, y=0, indices=rng.integers(0, 8, size=(H + 9, 11)),
                            local=palette[8:], interlace=True, transparency=3)], palette))
    compare(write_gif("past_palette.gif", (W, H), [dict(x=0, y=0,
                                                       indices=rng.integers(0, 256, (H, W)))],
                      palette[:5], bits=3))
    compare(write_gif("endless_frames.gif", (W, H),
                      [dict(x=0, y=0, indices=rng.integers(0, 16, (H, W)))] +
                      [dict(x=1, y=1, indices=rng.integers(0, 16, (2, 2)))] * 20000, palette))


def webp_table():
    photo = Image.fromarray(samples(255, 3).astype(np.uint8))
    alpha = Image.fromarray(samples(255, 4).astype(np.uint8))
    # Alpha 0 over the left half, where lossy encoding may replace the colours.
    holes = np.array(alpha)
    holes[:, : W // 2, 3] = 0
    holes = Image.fromarray(holes)
    compare(pillow_save("pillow_lossless.webp", photo, lossless=True))
    compare(pillow_save("pillow_lossless_alpha.webp", alpha, lossless=True))
    compare(pillow_save("pillow_lossless_exact.webp", holes, lossless=True, exact=True))
    compare(pillow_save("pillow_lossy.webp", photo, quality=80))
    compare(pillow_save("pillow_lossy_q5.webp", photo, quality=5, method=6))
    compare(pillow_save("pillow_lossy_alpha.webp", alpha, quality=70))
    compare(pillow_save("pillow_lossy_holes.webp", holes, quality=70))
    big = Image.fromarray(rng.integers(0, 256, size=(37, 53, 4)).astype(np.uint8))
    compare(pillow_save("pillow_lossy_big_alpha.webp", big, quality=90))
    frames = [Image.fromarray(samples(255, 4).astype(np.uint8)) for _ in range(3)]
    compare(pillow_save("pillow_animated.webp", frames[0], save_all=True,
                        append_images=frames[1:], duration=40))
    compare(pillow_save("pillow_animated_lossless.webp", frames[0], save_all=True,
                        append_images=frames[1:], duration=40, lossless=True))
    compare(magick("magick.webp", "source8.ppm"))
    compare(magick("magick_lossless.webp", "source8.ppm", "-define", "webp:lossless=true"))


# --- Hostile files ---------------------------------------------------------------------------

def hostile_table():
    good_png = open(path("rgb8.png"), "rb").read()
    good_jpeg = open(path("pillow_progressive.jpg"), "rb").read()
    good_tiff = open(path("magick_rows.tif"), "rb").read()
    # A TIFF whose one strip declares 100000 x 100000 pixels: beyond the pixel limit, refused
    # before anything is allocated for it, streamed or not.
    entries = [(256, 4, 100000), (257, 4, 100000), (258, 3, 8), (259, 3, 8), (262, 3, 1),
               (273, 4, 8 + 2 + 12 * 9 + 4), (277, 3, 1), (278, 4, 100000), (279, 4, 3)]
    huge_tiff = b"II*\0" + struct.pack("<IH", 8, len(entries))
    huge_tiff += b"".join(struct.pack("<HHII", tag, kind, 1, value) if kind == 4 else
                          struct.pack("<HHIHH", tag, kind, 1, value, 0)
                          for tag, kind, value in entries)
    huge_tiff += struct.pack("<I", 0) + b"\x78\x9c\x03\x00"
    Image.fromarray(np.zeros((2, 2), np.float32)).save(path("float.tif.src.tif"))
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
    good_gif = open(path("pillow_p.gif"), "rb").read()
    good_webp = open(path("pillow_lossless.webp"), "rb").read()
    lossy_webp = open(path("pillow_lossy_alpha.webp"), "rb").read()
    image_at = good_gif.index(b",", 13 + 3 * 64)  # behind the global palette of 64 entries
    outside = bytearray(good_gif)
    outside[image_at + 1] = 1
    garbage = bytearray(good_gif)
    garbage[image_at + 12:image_at + 20] = b"\xff" * 8
    comments = b"".join(b"!\xfe" + (b"\xff" + b"c" * 255) * 1000 + b"\0" for _ in range(70))
    # A VP8X header with the animation flag and a canvas of 60000 x 60000.
    vp8x = b"VP8X" + struct.pack("<I", 10) + b"\x02\0\0\0" + (59999).to_bytes(3, "little") * 2
    huge_webp = b"RIFF" + struct.pack("<I", 4 + len(vp8x)) + b"WEBP" + vp8x
    cases = {
        "truncated.gif": good_gif[: len(good_gif) // 2],
        "huge_screen.gif": b"GIF89a\xff\xff\xff\xff\0\0\0" + good_gif[13 + 3 * 64:],
        "outside.gif": bytes(outside),
        "lzw_garbage.gif": bytes(garbage),
        "no_palette.gif": b"GIF89a\1\0\1\0\0\0\0,\0\0\0\0\1\0\1\0\0\2\2\x44\1\0;",
        "no_image.gif": good_gif[:image_at] + b";",
        "endless_comments.gif": good_gif[:image_at] + comments + good_gif[image_at:],
        "truncated.webp": good_webp[: len(good_webp) // 2],
        "truncated_lossy.webp": lossy_webp[: len(lossy_webp) * 2 // 3],
        "huge.webp": huge_webp,
        "garbage.webp": good_webp[:30] + bytes(len(good_webp) - 30),
        "truncated.png": good_png[: len(good_png) // 2],
        "bad_crc.png": bytes(bad_crc),
        "huge_ihdr.png": huge + chunk(b"IEND", b""),
        "bomb.png": bomb,
        "signature_only.png": b"\x89PNG\r\n\x1a\n",
        "truncated.tif": good_tiff[: len(good_tiff) // 2],
        "header_only.tif": b"II*\0\x08\0\0\0",
        "huge.tif": huge_tiff,
        "float.tif": open(path("float.tif.src.tif"), "rb").read(),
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
    tiff_table()
    gif_table()
    webp_table()
    run_comparisons()
    run_sample_comparisons()
    hostile_table()
    if failures:
        print("\n".join(["", "FAILED:"] + failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
