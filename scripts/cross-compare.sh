#!/usr/bin/env bash
# Compares what a cross build's karvelin-matrix writes with the native build's, byte for byte:
# a few pictures (24-bit bottom-up with row padding, 8-bit indexed top-down, 1-bit) times every
# number form, standard output and input, --output-dir and -o files, a non-ASCII file name and
# separator; and the PNG, JPEG, TIFF, GIF, WebP and Netpbm files of the native build's comparison
# with Pillow, as colours and as 16-bit samples. Then karvelin-bitmap's 16-bit grey PNG of a matrix
# of samples, which must be the same bytes.
#   scripts/cross-compare.sh NATIVE_BUILD_DIR CROSS_BUILD_DIR mingw|aarch64
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: scripts/cross-compare.sh NATIVE_BUILD CROSS_BUILD mingw|aarch64" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
native=$(realpath "$1/cli/karvelin-matrix")
native_bitmap=$(realpath "$1/cli/karvelin-bitmap")
cross_dir=$(realpath "$2")
case "$3" in
  mingw)
    cross=(wine "$cross_dir/cli/karvelin-matrix.exe")
    cross_bitmap=(wine "$cross_dir/cli/karvelin-bitmap.exe")
    export WINEPREFIX="$cross_dir/wine" WINEDEBUG=-all
    ;;
  aarch64)
    # As the toolchain file's emulator: the cross compiler's C library, not Debian's arm64 one.
    emulator=(qemu-aarch64 -L /usr/aarch64-linux-gnu
      -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib:/usr/lib/aarch64-linux-gnu)
    cross=("${emulator[@]}" "$cross_dir/cli/karvelin-matrix")
    cross_bitmap=("${emulator[@]}" "$cross_dir/cli/karvelin-bitmap")
    ;;
  *) echo "unknown target: $3 (mingw, aarch64)" >&2; exit 2 ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# UTF-8 arguments: Wine converts them to UTF-16 by the locale's encoding.
export LC_ALL=C.UTF-8

# The pictures, written by perl (always there on Debian): NAME BITS WIDTH HEIGHT.
perl -e '
  sub bmp {
    my ($name, $bits, $w, $h) = @_;
    my $stride = int(($w * $bits + 31) / 32) * 4;
    my $colors = $bits <= 8 ? 1 << $bits : 0;
    my $palette = "";
    for my $i (0 .. $colors - 1) {
      $palette .= pack("C4", ($i * 37) % 256, ($i * 91 + 13) % 256, 255 - $i, 0);
    }
    my $pixels = "";
    for my $y (0 .. $h - 1) {
      my $row = "";
      if ($bits == 24) {
        for my $x (0 .. $w - 1) {
          $row .= pack("C3", ($x * 251 + $y * 7) % 256, ($y * 41 + 3) % 256, ($x * $y * 13) % 256);
        }
      } elsif ($bits == 8) {
        $row .= pack("C", ($_ * 29 + $y * 53) % 256) for 0 .. $w - 1;
      } else {
        my $bitsText = join "", map { (($_ * 3 + $y) % 5) < 2 ? "1" : "0" } 0 .. $w - 1;
        $row = pack("B*", $bitsText);
      }
      $pixels .= $row . ("\0" x ($stride - length $row));
    }
    my $offset = 54 + length $palette;
    # The 8-bit picture is stored top-down (a negative height).
    my $height = $bits == 8 ? -$h : $h;
    open my $out, ">:raw", $name or die;
    print $out pack("a2 V v v V", "BM", $offset + length $pixels, 0, 0, $offset),
      pack("V l l v v V V l l V V", 40, $w, $height, 1, $bits, 0, length $pixels, 2835, 2835,
           $colors, 0),
      $palette, $pixels;
  }
  bmp("rgb24.bmp", 24, 61, 23);
  bmp("indexed8.bmp", 8, 17, 9);
  bmp("mono1.bmp", 1, 40, 5);
'
cp rgb24.bmp "Bild-€ж.bmp"

forms=(
  "--form=winrgb"
  "--form=hex"
  "--form=normalized"
  "--range=1000"
  "--fraction"
  "--fraction --decimal-separator=, --range=32767"
  "--gray --form=winrgb"
  "--gray --fraction --range=1"
  "--separator=€§ --form=hex"
  "--separator= --fraction --decimal-separator=§"
)
compared=0
failed=0
check() {  # NAME EXPECTED_FILE ACTUAL_FILE
  compared=$((compared + 1))
  if ! cmp -s "$2" "$3"; then
    echo "DIFFERENT: $1" >&2
    cmp "$2" "$3" >&2 || true
    failed=$((failed + 1))
  fi
}
# One run per form converts every picture into a folder (a Wine start costs a second).
pictures=(rgb24.bmp indexed8.bmp mono1.bmp "Bild-€ж.bmp")
for i in "${!forms[@]}"; do
  read -r -a options <<<"${forms[$i]}"
  mkdir "native-$i" "cross-$i"
  "$native" -q "${options[@]}" --output-dir="native-$i" "${pictures[@]}"
  "${cross[@]}" -q "${options[@]}" --output-dir="cross-$i" "${pictures[@]}"
  for picture in "${pictures[@]}"; do
    check "${forms[$i]} $picture" "native-$i/${picture%.bmp}.txt" "cross-$i/${picture%.bmp}.txt"
  done
done
# Standard output and standard input, and -o with a name outside ASCII.
"$native" --separator='€§' "Bild-€ж.bmp" >native.txt
"${cross[@]}" --separator='€§' "Bild-€ж.bmp" >cross.txt
check "standard output" native.txt cross.txt
"$native" --fraction - <indexed8.bmp >native.txt
"${cross[@]}" --fraction - <indexed8.bmp >cross.txt
check "standard input" native.txt cross.txt
"$native" --form=hex -o "Ausgabe-€ж-native.txt" mono1.bmp
"${cross[@]}" --form=hex -o "Ausgabe-€ж.txt" mono1.bmp
check "-o Ausgabe-€ж.txt" "Ausgabe-€ж-native.txt" "Ausgabe-€ж.txt"

# The other picture formats: the files that tests/formats/compare_with_pillow.py makes for the
# native build (every PNG colour type at every depth, interlaced, with tRNS; JPEG grey, colour,
# progressive, CMYK; Netpbm; TIFF, GIF and WebP of every kind), made by its own tables and
# named apart by their extension.
mkdir formats
/usr/bin/python3 - "$root/tests/formats" "$work/formats" >formats.list <<'EOF'
import os, shutil, sys
sys.path.insert(0, sys.argv[1])
made = sys.argv[2]
sys.argv = [sys.argv[0], "", os.path.join(made, "made")]  # the table's tool and work folder
os.makedirs(sys.argv[2])
import compare_with_pillow as table
table.png_table()
table.jpeg_table()
table.netpbm_table()
table.tiff_table()
table.gif_table()
table.webp_table()
for name, _ in table.pending:
    stem, extension = os.path.splitext(name)
    copy = "%s_%s%s" % (stem, extension[1:], extension)
    shutil.copy(table.path(name), os.path.join(made, copy))
    print("formats/" + copy)
EOF
mapfile -t pictures <formats.list
kinds=$(sed 's/.*\.//' formats.list | sort | uniq -c | awk '{printf "%s%d %s", (NR > 1 ? ", " : ""), $1, $2}')
# The colours in two forms, then the samples at 16 bits (grey, alpha) and the alpha levels.
formats_forms=("--form=winrgb" "--gray --fraction --range=1000" "--depth=16 --channel=gray"
  "--depth=16 --channel=alpha" "--channel=alpha --fraction --range=1000")
for i in "${!formats_forms[@]}"; do
  read -r -a options <<<"${formats_forms[$i]}"
  mkdir "native-formats-$i" "cross-formats-$i"
  "$native" -q "${options[@]}" --output-dir="native-formats-$i" "${pictures[@]}"
  "${cross[@]}" -q "${options[@]}" --output-dir="cross-formats-$i" "${pictures[@]}"
  for picture in "${pictures[@]}"; do
    name=$(basename "${picture%.*}").txt
    check "${options[*]} $picture" "native-formats-$i/$name" "cross-formats-$i/$name"
  done
done
echo "== $3: the other formats: ${#pictures[@]} pictures ($kinds) in ${#formats_forms[@]} forms =="

# karvelin-bitmap --depth=16, where both builds have libpng: 97 x 13 samples over the whole range,
# 0 and 65535 among them, as a 16-bit grey PNG file and on standard output.
perl -e 'for my $y (0 .. 12) {
  print join(";", map { $y == 0 && $_ < 2 ? 65535 * $_ : ($_ * 2477 + $y * 40503) % 65536 } 0 .. 96),
    "\r\n" }' >samples16.txt
if "$native_bitmap" --depth=16 -o native16.png samples16.txt 2>/dev/null; then
  "${cross_bitmap[@]}" --depth=16 -o cross16.png samples16.txt
  check "karvelin-bitmap --depth=16 -o" native16.png cross16.png
  "${cross_bitmap[@]}" --depth=16 - <samples16.txt >cross16-stdout.png
  check "karvelin-bitmap --depth=16 to standard output" native16.png cross16-stdout.png
fi

echo "== $3: $compared outputs compared with the native build's, $failed different =="
[ "$failed" -eq 0 ]
