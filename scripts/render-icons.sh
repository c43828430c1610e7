#!/usr/bin/env bash
# Renders the committed hicolor PNG icons from their SVG sources (needs rsvg-convert, which
# scripts/deps.sh --with-tools installs). 16 and 24 px have hand-drawn sources of their own:
# the large icon's numbers turn to grey mush at those sizes.
set -euo pipefail
cd "$(dirname "$0")/../data/icons"
id=org.karvelin.Karvelin
for size in 16 24 32 48 64 128 256; do
  case $size in
    16 | 24) source=src/karvelin-$size.svg ;;
    *) source=hicolor/scalable/apps/$id.svg ;;
  esac
  rsvg-convert -w "$size" -h "$size" "$source" -o "hicolor/${size}x${size}/apps/$id.png"
done
# The Windows icon (embedded in the .exe files): the same PNGs in one .ico file, which Windows
# reads PNG-compressed at every size since Vista.
mkdir -p windows
perl -e '
  my @images = map { local $/; open my $in, "<:raw", $_ or die "$_: $!"; scalar <$in> } @ARGV;
  my $offset = 6 + 16 * @images;
  my ($directory, $data) = (pack("v3", 0, 1, scalar @images), "");
  for my $png (@images) {
    my ($w, $h) = unpack("N2", substr($png, 16, 8));
    $directory .= pack("C4 v2 V2", $w & 255, $h & 255, 0, 0, 1, 32, length $png,
                       $offset + length $data);
    $data .= $png;
  }
  open my $out, ">:raw", "windows/karvelin.ico" or die;
  print $out $directory, $data;
' hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256}/apps/$id.png
