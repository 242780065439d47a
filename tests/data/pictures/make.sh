#!/usr/bin/env bash
# Makes the picture fixtures of tests/core/image_files_test.cpp and their references:
# <name>.ppm (or <name>.<window>.ppm) is how ImageMagick 6 (convert) decodes <name>, or
# for the JPEGs made by cjpeg how djpeg decodes them. Run from this folder; the files
# are committed, so the tests need neither.
set -euo pipefail
src=/tmp/brisolan-pictures-src.ppm
convert -size 37x21 gradient:red-blue -fill '#20C040' -draw 'rectangle 3,3 12,15' "$src"

# Run-length bitmaps: ImageMagick writes RLE8 (odd width, runs, literal runs, end of
# line, end of bitmap); RLE4 and deltas are crafted below.
convert "$src" -colors 200 -type Palette -compress RLE BMP3:rle8.bmp
convert "$src" -colors 12 -type Palette -compress RLE BMP3:rle8-12colours.bmp
python3 - <<'PY'
import struct
def bmp(name, w, h, bits, palette, stream):
    pal = b''.join(bytes([c & 255, c >> 8 & 255, c >> 16 & 255, 0]) for c in palette)
    off = 14 + 40 + len(pal)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, bits, 1 if bits == 8 else 2, len(stream),
                       2835, 2835, len(palette), 0)
    open(name, 'wb').write(b'BM' + struct.pack('<IHHI', off + len(stream), 0, 0, off) + info +
                           pal + bytes(stream))
pal16 = [0x203040, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0x808080,
         0x400000, 0x004000, 0x000040, 0xC0C0C0, 0x123456, 0x654321, 0xA0B0C0, 0xFFFFFF]
# RLE4, 13 x 5: alternating runs (odd and even counts), literal runs of odd and even
# length with padding, a delta, a line ended early, and the end of the bitmap.
bmp('rle4.bmp', 13, 5, 4, pal16, [
    5, 0x12, 8, 0x34,                   # row 0: 1 2 1 2 1, 3 4 3 4 3 4 3 4
    0, 0,
    0, 3, 0x56, 0x70, 0, 0,             # row 1: literal 5 6 7 (padded), then
    0, 4, 0xAB, 0xCD,                   #        literal A B C D,
    6, 0xEF,                            #        E F E F E F
    0, 0,
    3, 0x99, 0, 2, 4, 1, 2, 0x21,       # row 2: 9 9 9, delta (4, 1) to row 3 x 7: 2 1
    0, 0,
    13, 0x8F,                           # row 4: the whole row
    0, 1])
# RLE8, 11 x 6: deltas over pixels and rows, an odd literal run, and the end of the
# bitmap before the top row. Skipped pixels are colour 0 (not black). (A run past the
# right edge is clipped by our reader but wraps into the next row in ImageMagick's: it
# is tested on its own.)
bmp('rle8-delta.bmp', 11, 6, 8, pal16, [
    4, 3, 0, 2, 2, 0, 3, 5,             # row 0: 3 3 3 3, skip 2, 5 5 5
    0, 0,
    0, 5, 1, 2, 3, 4, 6, 0,             # row 1: literal 1 2 3 4 6 (padded)
    0, 2, 3, 2, 2, 9,                   #        delta (3, 2) to row 3 x 8: 9 9
    0, 0,
    11, 7,                              # row 4: 7 over the whole row
    0, 1])
PY
# ImageMagick's RLE8 without its end-of-line and end-of-bitmap codes (and without the
# runs that pad its rows to an even width): rows that end only by being complete, and a
# stream that ends with its top row.
python3 - <<'PY'
import struct
d = bytearray(open('rle8.bmp', 'rb').read())
off, w = struct.unpack_from('<I', d, 10)[0], struct.unpack_from('<i', d, 18)[0]
s, out, i, x = d[off:], bytearray(), 0, 0
while i < len(s):
    c, v = s[i], s[i + 1]
    i += 2
    if c > 0:                            # a run: only the pixels inside the row
        n = min(c, w - x)
        if n > 0: out += bytes([n, v])
        x += c
    elif v == 0: x = 0                   # end of line
    elif v == 1: break                   # end of bitmap
    else:                                # a literal (ImageMagick writes no deltas)
        n = min(v, w - x)
        if n >= 3: out += bytes([0, n]) + s[i:i + n] + bytes(n & 1)
        else: out += b''.join(bytes([1, s[i + k]]) for k in range(n))
        x += v
        i += v + (v & 1)
struct.pack_into('<I', d, 34, len(out))
d = d[:off] + out
struct.pack_into('<I', d, 2, len(d))
open('rle8-no-eol.bmp', 'wb').write(d)
PY
# An OS/2 2.x bitmap (64-byte header, which ImageMagick reads but does not write): its
# 24-bit BMP3 with the header lengthened. 24 bits, without a palette: ImageMagick 6.9
# reads the palette behind a 64-byte header as 3-byte entries, where the format's are 4
# bytes (as Windows'); palette files of that header are crafted in the unit tests.
convert "$src" -type TrueColor BMP3:/tmp/brisolan-pictures-24.bmp
python3 - <<'PY'
import struct
d = open('/tmp/brisolan-pictures-24.bmp', 'rb').read()
d = d[:14] + struct.pack('<I', 64) + d[18:54] + bytes(24) + d[54:]
d = d[:2] + struct.pack('<I', len(d)) + d[6:10] + struct.pack('<I', 14 + 64) + d[14:]
open('os2v2-24.bmp', 'wb').write(d)
PY
rm /tmp/brisolan-pictures-24.bmp

# JPEGs. A file without its end-of-image marker (baseline and progressive), CMYK
# and YCCK (ImageMagick writes Adobe's inverted CMYK).
convert -size 64x48 gradient:yellow-navy -fill '#E03020' -draw 'circle 30,20 40,30' "$src"
convert "$src" -quality 90 full.jpg
convert "$src" -quality 90 -interlace Plane progressive-full.jpg
head -c -2 full.jpg > no-end.jpg
head -c -2 progressive-full.jpg > progressive-no-end.jpg
rm full.jpg progressive-full.jpg
convert "$src" -colorspace CMYK -quality 95 cmyk.jpg  # stored as YCCK (Adobe transform 2)
# ImageMagick writes CMYK only as YCCK: the same inks, inverted as Adobe stores them,
# written through libjpeg as plain CMYK (Adobe transform 0).
convert "$src" -colorspace CMYK -depth 8 cmyk:/tmp/brisolan-pictures.cmyk
cc -x c -o /tmp/brisolan-cmyk-jpeg - -ljpeg <<'C'
#include <stdio.h>
#include <stdlib.h>
#include <jpeglib.h>
int main(int argc, char** argv) {
    int w = atoi(argv[1]), h = atoi(argv[2]);
    struct jpeg_compress_struct c;
    struct jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, stdout);
    c.image_width = w, c.image_height = h, c.input_components = 4, c.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, JCS_CMYK);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    unsigned char* row = malloc(4 * w);
    while (c.next_scanline < c.image_height) {
        if (fread(row, 4, w, stdin) != (size_t)w) return 1;
        for (int i = 0; i < 4 * w; ++i) row[i] = 255 - row[i];
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    return 0;
}
C
/tmp/brisolan-cmyk-jpeg 64 48 < /tmp/brisolan-pictures.cmyk > cmyk-plain.jpg
rm /tmp/brisolan-pictures.cmyk /tmp/brisolan-cmyk-jpeg
for f in rle8.bmp rle8-12colours.bmp rle4.bmp rle8-delta.bmp rle8-no-eol.bmp os2v2-24.bmp \
         no-end.jpg progressive-no-end.jpg cmyk.jpg cmyk-plain.jpg; do
  convert "$f" -depth 8 "${f%.*}.ppm" 2>/dev/null || [ -s "${f%.*}.ppm" ]
done
# cjpeg's non-interleaved sequential file (a scan per component) and its arithmetic-coded
# progressive one, each without its end-of-image marker; the references are djpeg's
# decoding of the complete files.
printf '0;\n1;\n2;\n' > /tmp/brisolan-scans.txt
cjpeg -scans /tmp/brisolan-scans.txt "$src" > /tmp/brisolan-full.jpg
head -c -2 /tmp/brisolan-full.jpg > non-interleaved-no-end.jpg
djpeg /tmp/brisolan-full.jpg > non-interleaved-no-end.ppm
cjpeg -arithmetic -progressive "$src" > /tmp/brisolan-full.jpg
head -c -2 /tmp/brisolan-full.jpg > arithmetic-progressive-no-end.jpg
djpeg /tmp/brisolan-full.jpg > arithmetic-progressive-no-end.ppm
rm /tmp/brisolan-scans.txt /tmp/brisolan-full.jpg

# A 6000 x 4000 photo-sized JPEG (4:2:0) with detail across the 5000th column and
# around the kept corner; references are windows of ImageMagick's full decode.
convert -size 6000x4000 gradient:'#3050A0'-'#F0C060' \
  -fill '#C02020' -draw 'rectangle 4990,0 5010,3999' -fill '#20A040' -draw 'circle 4996,3996 5030,3996' \
  -fill '#101010' -draw 'line 0,0 5999,3999' -quality 85 -sampling-factor 2x2 camera.jpg
for w in 32x32+0+0 32x32+4984+0 32x32+4984+1984 32x32+4968+3968 32x16+0+3984; do
  convert camera.jpg -crop "$w" +repage -depth 8 "camera.${w//[x+]/_}.ppm"
done
rm "$src"
