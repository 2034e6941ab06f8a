#!/bin/sh
# Regenerates the small decoder fixtures in tests/data/images/ and their references in
# tests/data/images/ref/ (each reference is a binary PPM of what the fixture shows, laid over
# white where it has transparency). ImageMagick writes what it can; a small Python helper builds
# the variants ImageMagick does not write (top-down and 4-bit bitmaps, icons, metafiles,
# Autodesk cels, EPS with a TIFF preview, indexed and bitmap-mode Photoshop files).
# Needs: ImageMagick (convert), python3.
set -eu
cd "$(dirname "$0")/images"
rm -rf ref && mkdir ref
rm -f ./*.*
W=23
H=17

# Base pictures (odd sizes so that row padding matters).
convert -size ${W}x${H} -seed 3 plasma:fuchsia-yellow -depth 8 -type TrueColor base_colour.png
convert base_colour.png -colorspace gray -depth 8 -type Grayscale base_grey.png
convert base_colour.png +dither -colors 16 -depth 8 base_pal16.png
convert base_colour.png +dither -colors 200 -depth 8 base_pal200.png
convert base_colour.png -monochrome base_mono.png
convert base_colour.png \( -size ${W}x${H} gradient:white-black \) -alpha off -compose CopyOpacity -composite \
  -depth 8 base_alpha.png

ref() {  # ref FIXTURE -> ref/FIXTURE.ppm through ImageMagick
  convert "$1" -background white -flatten -depth 8 "ppm:ref/$1.ppm"
}

# Windows bitmaps
convert base_mono.png -type bilevel BMP3:bmp_1bit.bmp
convert base_pal200.png -type palette BMP3:bmp_8bit.bmp
convert base_pal200.png -type palette -compress RLE BMP3:bmp_rle8.bmp
convert base_colour.png -define bmp:subtype=RGB565 bmp_565.bmp
convert base_colour.png -type TrueColor BMP3:bmp_24bit.bmp
convert base_colour.png -type TrueColor BMP2:bmp_core.bmp
convert base_alpha.png -type TrueColorAlpha BMP:bmp_v5alpha.bmp
for f in bmp_1bit bmp_8bit bmp_rle8 bmp_565 bmp_24bit bmp_core bmp_v5alpha; do ref $f.bmp; done

# Portable pixmaps, plain and binary
convert base_mono.png -compress none pnm_p1.pbm
convert base_grey.png -compress none pnm_p2.pgm
convert base_colour.png -compress none pnm_p3.ppm
convert base_mono.png pnm_p4.pbm
convert base_grey.png pnm_p5.pgm
convert base_colour.png pnm_p6.ppm
convert base_colour.png -depth 16 pnm_p6_16bit.ppm
for f in pnm_p1.pbm pnm_p2.pgm pnm_p3.ppm pnm_p4.pbm pnm_p5.pgm pnm_p6.ppm pnm_p6_16bit.ppm; do ref $f; done

# PNG
convert base_mono.png -define png:bit-depth=1 -define png:color-type=0 png_1bit.png
convert base_pal16.png -type palette png_4bit_palette.png
convert base_pal200.png -type palette PNG8:png_8bit_palette.png
convert base_grey.png -define png:color-type=0 -define png:bit-depth=8 png_grey.png
convert base_grey.png -define png:color-type=0 -depth 16 png_grey16.png
convert base_colour.png -depth 16 PNG48:png_rgb16.png
convert base_colour.png -interlace PNG PNG24:png_interlaced.png
convert base_alpha.png PNG32:png_rgba.png
convert base_colour.png -transparent "$(convert base_pal16.png -format '%[pixel:p{0,0}]' info:)" \
  base_pal16.png -compose Copy -composite -type PaletteAlpha PNG8:png_palette_trns.png 2>/dev/null ||
  convert base_pal16.png -transparent "$(convert base_pal16.png -format '%[pixel:p{0,0}]' info:)" PNG8:png_palette_trns.png
for f in png_1bit png_4bit_palette png_8bit_palette png_grey png_grey16 png_rgb16 png_interlaced png_rgba png_palette_trns; do
  ref $f.png
done

# GIF
convert base_pal200.png gif_plain.gif
convert base_pal16.png -interlace GIF gif_interlaced.gif
convert base_pal16.png -transparent "$(convert base_pal16.png -format '%[pixel:p{0,0}]' info:)" gif_transparent.gif
for f in gif_plain gif_interlaced gif_transparent; do ref $f.gif; done

# JPEG
convert base_colour.png -quality 90 jpeg_colour.jpg
convert base_grey.png -colorspace gray -type Grayscale jpeg_grey.jpg
convert base_colour.png -interlace Plane jpeg_progressive.jpg
convert base_colour.png -colorspace CMYK jpeg_cmyk.jpg
for f in jpeg_colour jpeg_grey jpeg_progressive jpeg_cmyk; do ref $f.jpg; done

# TIFF
convert base_colour.png -compress LZW tiff_lzw.tif
convert base_colour.png -compress Zip tiff_deflate.tif
convert base_colour.png -compress RLE tiff_packbits.tif
convert base_colour.png -compress JPEG tiff_jpeg.tif
convert base_colour.png -define tiff:tile-geometry=16x16 -compress LZW tiff_tiled.tif
convert base_mono.png -compress Fax tiff_g3.tif
convert base_mono.png -compress Group4 tiff_g4.tif
convert base_pal16.png -type palette tiff_palette.tif
convert base_grey.png -type Grayscale tiff_grey.tif
convert base_alpha.png tiff_rgba.tif
for f in tiff_lzw tiff_deflate tiff_packbits tiff_jpeg tiff_tiled tiff_g3 tiff_g4 tiff_palette tiff_grey tiff_rgba; do
  ref $f.tif
done

# Photoshop
convert base_colour.png psd_rgb_rle.psd
convert base_colour.png -compress None psd_rgb_raw.psd
convert base_colour.png -depth 16 psd_rgb16.psd
convert base_grey.png -type Grayscale psd_grey.psd
convert base_colour.png -colorspace CMYK psd_cmyk.psd
for f in psd_rgb_rle psd_rgb_raw psd_rgb16 psd_grey psd_cmyk; do convert "$f.psd[0]" -depth 8 "ppm:ref/$f.psd.ppm"; done

# Formats read through GraphicsMagick
convert base_pal16.png -type palette magick_pcx.pcx
convert base_colour.png magick_sgi.sgi
for f in magick_pcx.pcx magick_sgi.sgi; do ref $f; done

# Helper inputs for the Python part: a TIFF to embed, raw pixel dumps.
convert base_colour.png -compress LZW helper_preview.tif
convert base_colour.png -depth 8 rgb:helper_colour.rgb
convert base_pal200.png -type palette BMP3:helper_pal200.bmp
convert base_mono.png -depth 8 gray:helper_mono.gray

python3 - "$W" "$H" <<'PY'
import struct, sys, zlib
W, H = int(sys.argv[1]), int(sys.argv[2])
rgb = open('helper_colour.rgb', 'rb').read()
mono = open('helper_mono.gray', 'rb').read()
pal_bmp = open('helper_pal200.bmp', 'rb').read()

def ppm(name, pixels):  # pixels: list of rows of (r, g, b)
    with open('ref/' + name + '.ppm', 'wb') as f:
        f.write(b'P6\n%d %d\n255\n' % (len(pixels[0]), len(pixels)))
        for row in pixels:
            f.write(bytes(c for p in row for c in p))

colour = [[tuple(rgb[3 * (y * W + x):3 * (y * W + x) + 3]) for x in range(W)] for y in range(H)]

# The 8-bit palette picture: palette and indices out of ImageMagick's bitmap.
off = struct.unpack_from('<I', pal_bmp, 10)[0]
hdr = struct.unpack_from('<I', pal_bmp, 14)[0]
used = struct.unpack_from('<I', pal_bmp, 46)[0] or 256
palette = [tuple(pal_bmp[14 + hdr + 4 * i:14 + hdr + 4 * i + 3][::-1]) for i in range(used)]  # (r, g, b)
stride8 = (W + 3) & ~3
indices = [[pal_bmp[off + (H - 1 - y) * stride8 + x] for x in range(W)] for y in range(H)]
pal_pixels = [[palette[i] for i in row] for row in indices]

def stride(bits):
    return ((W * bits + 31) // 32) * 4

def bmp_file(info, bits_data):
    off = 14 + len(info)
    return b'BM' + struct.pack('<IHHI', off + len(bits_data), 0, 0, off) + info + bits_data

def info_header(bits, height, compression=0, colours=0, size_image=0):
    return struct.pack('<IiiHHIIiiII', 40, W, height, 1, bits, compression, size_image, 0, 0, colours, 0)

def rows24(pixels, top_down=False):
    order = range(H) if top_down else range(H - 1, -1, -1)
    out = b''
    for y in order:
        row = bytes(c for p in pixels[y] for c in p[::-1])
        out += row + b'\0' * (stride(24) - len(row))
    return out

# Top-down 24-bit bitmap.
open('bmp_topdown.bmp', 'wb').write(bmp_file(info_header(24, -H), rows24(colour, True)))
ppm('bmp_topdown.bmp', colour)

# 16-bit BI_RGB (x555) and 32-bit BI_RGB.
def x555(p):
    return ((p[0] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[2] >> 3)
def expand5(v):
    return (v << 3) | (v >> 2)
data = b''
for y in range(H - 1, -1, -1):
    row = b''.join(struct.pack('<H', x555(p)) for p in colour[y])
    data += row + b'\0' * (stride(16) - len(row))
open('bmp_555.bmp', 'wb').write(bmp_file(info_header(16, H), data))
ppm('bmp_555.bmp', [[tuple(expand5(c >> 3) for c in p) for p in row] for row in colour])
data = b''.join(bytes(c for p in colour[y] for c in (p[2], p[1], p[0], 0)) for y in range(H - 1, -1, -1))
open('bmp_32bit.bmp', 'wb').write(bmp_file(info_header(32, H), data))
ppm('bmp_32bit.bmp', colour)

# 4-bit pictures: the first 16 palette entries, indices folded into them.
pal16 = palette[:16] + [(0, 0, 0)] * (16 - min(16, len(palette)))
idx16 = [[i % 16 for i in row] for row in indices]
pal_block = b''.join(bytes((b, g, r, 0)) for (r, g, b) in pal16)
data = b''
for y in range(H - 1, -1, -1):
    row = bytearray(stride(4))
    for x, i in enumerate(idx16[y]):
        row[x // 2] |= i << (0 if x & 1 else 4)
    data += bytes(row)
open('bmp_4bit.bmp', 'wb').write(bmp_file(info_header(4, H, 0, 16) + pal_block, data))
ppm('bmp_4bit.bmp', [[pal16[i] for i in row] for row in idx16])
# RLE4: runs of two alternating indices, an absolute run, a delta and the end markers.
data = b''
for y in range(H - 1, -1, -1):
    row = idx16[y]
    x = 0
    while x < W:
        n = min(W - x, 6)
        if x == 0 and n >= 3:  # absolute run of 3 pixels (padded to a word)
            a = bytes([(row[0] << 4) | row[1], row[2] << 4])
            data += bytes([0, 3]) + a
            x += 3
            continue
        if n >= 2 and row[x] == row[x + 1]:
            data += bytes([2, (row[x] << 4) | row[x]])
            x += 2
        else:
            data += bytes([1, row[x] << 4])
            x += 1
    data += b'\0\0'
data += b'\0\1'
open('bmp_rle4.bmp', 'wb').write(bmp_file(info_header(4, H, 2, 16) + pal_block, data))
ppm('bmp_rle4.bmp', [[pal16[i] for i in row] for row in idx16])

# Icons: a small 24-bit image and the full-size one with two transparent pixels in its mask;
# the decoder must pick the larger one.
def dib(pixels, mask):
    h, w = len(pixels), len(pixels[0])
    s24, s1 = ((w * 24 + 31) // 32) * 4, ((w + 31) // 32) * 4
    head = struct.pack('<IiiHHIIiiII', 40, w, 2 * h, 1, 24, 0, 0, 0, 0, 0, 0)
    body = b''
    for y in range(h - 1, -1, -1):
        row = bytes(c for p in pixels[y] for c in p[::-1])
        body += row + b'\0' * (s24 - len(row))
    for y in range(h - 1, -1, -1):
        row = bytearray(s1)
        for x in range(w):
            if (x, y) in mask:
                row[x // 8] |= 0x80 >> (x % 8)
        body += bytes(row)
    return head + body
def ico(entries):  # entries: (width, height, data)
    out = struct.pack('<HHH', 0, 1, len(entries))
    at = 6 + 16 * len(entries)
    for w, h, d in entries:
        out += struct.pack('<BBBBHHII', w % 256, h % 256, 0, 0, 1, 24, len(d), at)
        at += len(d)
    return out + b''.join(d for _, _, d in entries)
small = [row[:8] for row in colour[:8]]
mask = {(0, 0), (5, 3)}
open('ico_mask.ico', 'wb').write(ico([(8, 8, dib(small, set())), (W, H, dib(colour, mask))]))
ppm('ico_mask.ico', [[(255, 255, 255) if (x, y) in mask else colour[y][x] for x in range(W)] for y in range(H)])
# A PNG inside an icon.
def png(pixels):
    h, w = len(pixels), len(pixels[0])
    raw = b''.join(b'\0' + bytes(c for p in row for c in p) for row in pixels)
    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
open('ico_png.ico', 'wb').write(ico([(W, H, png(colour)), (8, 8, dib(small, set()))]))
ppm('ico_png.ico', colour)

# Autodesk Animator cel: 6-bit palette, 8-bit pixels.
pal6 = [tuple(c >> 2 for c in p) for p in palette] + [(0, 0, 0)] * (256 - len(palette))
cel = struct.pack('<HHHHHBBI16x', 0x9119, W, H, 0, 0, 8, 0, W * H)
cel += bytes(c for p in pal6 for c in p) + bytes(i for row in indices for i in row)
open('cel_8bit.cel', 'wb').write(cel)
ppm('cel_8bit.cel', [[tuple((c * 255 + 31) // 63 for c in pal6[i]) for i in row] for row in indices])

# Enhanced metafile: an 8-bit DIB drawn twice as large with StretchDIBits at (0, 0), and a
# 24-bit one copied with BitBlt; the picture is the 2W x 2H bounds.
def emf(records, w, h):
    body = b''.join(records)
    eof = struct.pack('<IIIII', 14, 20, 0, 16, 20)
    size = 88 + len(body) + len(eof)
    head = struct.pack('<II4i4iIIIIHHIIIiiii', 1, 88, 0, 0, w - 1, h - 1, 0, 0, 100, 100, 0x464D4520, 0x10000,
                       size, 2 + len(records), 1, 0, 0, 0, 0, 1024, 768, 271, 203)
    return head + body + eof
pal_info = struct.pack('<IiiHHIIiiII', 40, W, H, 1, 8, 0, 0, 0, 0, 256, 0)
pal_info += b''.join(bytes((b, g, r, 0)) for (r, g, b) in (palette + [(0, 0, 0)] * (256 - len(palette))))
pal_bits = b''
for y in range(H - 1, -1, -1):
    pal_bits += bytes(indices[y]) + b'\0' * (stride8 - W)
fixed = 80
stretch = struct.pack('<II4iiiiiiiIIIIIIii', 81, fixed + len(pal_info) + len(pal_bits), 0, 0, 2 * W - 1, 2 * H - 1,
                      0, 0, 0, 0, W, H, fixed, len(pal_info), fixed + len(pal_info), len(pal_bits), 0, 0x00CC0020,
                      2 * W, 2 * H)
open('emf_stretch.emf', 'wb').write(emf([stretch + pal_info + pal_bits], 2 * W, 2 * H))
ppm('emf_stretch.emf', [[pal_pixels[y // 2][x // 2] for x in range(2 * W)] for y in range(2 * H)])

# Targa, uncompressed, rows bottom-up as the default origin says.
tga = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, W, H, 24, 0)
tga += b''.join(bytes(c for p in colour[y] for c in p[::-1]) for y in range(H - 1, -1, -1))
open('magick_targa.tga', 'wb').write(tga)
ppm('magick_targa.tga', colour)

# Dr. Halo cut without a palette file: grey levels, one run-length line per row (runs and
# literal stretches).
grey = [[(r * 30 + g * 59 + b * 11) // 100 for (r, g, b) in row] for row in colour]
cut = struct.pack('<HHH', W, H, 0)
for row in grey:
    line = bytes([0x80 | 5, row[0]]) + bytes([W - 5]) + bytes(row[5:]) + b'\0'
    cut += struct.pack('<H', len(line)) + line
open('magick_halo.cut', 'wb').write(cut)
ppm('magick_halo.cut', [[(row[0],) * 3] * 5 + [(v, v, v) for v in row[5:]] for row in grey])

# EPS with a TIFF preview behind the binary header.
tiff = open('helper_preview.tif', 'rb').read()
ps = b'%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 23 17\nshowpage\n%%EOF\n'
head = struct.pack('<IIIIIIIH', 0xC6D3D0C5, 30, len(ps), 0, 0, 30 + len(ps), len(tiff), 0xFFFF)
open('eps_tiff.eps', 'wb').write(head + ps + tiff)
ppm('eps_tiff.eps', colour)

# Photoshop: indexed (raw) and bitmap mode (PackBits).
def psd(channels, depth, mode, colour_data, planes, rle):
    out = b'8BPS' + struct.pack('>H6xHIIHH', 1, channels, H, W, depth, mode)
    out += struct.pack('>I', len(colour_data)) + colour_data + struct.pack('>I', 0) + struct.pack('>I', 0)
    if not rle:
        return out + struct.pack('>H', 0) + b''.join(planes)
    counts, data = b'', b''
    for row in planes:
        packed = b''
        i = 0
        while i < len(row):  # literal runs of up to 128 bytes
            chunk = row[i:i + 128]
            packed += bytes([len(chunk) - 1]) + chunk
            i += 128
        counts += struct.pack('>H', len(packed))
        data += packed
    return out + struct.pack('>H', 1) + counts + data
table = bytes(p[0] for p in palette) + bytes(256 - len(palette)) + bytes(p[1] for p in palette) + \
        bytes(256 - len(palette)) + bytes(p[2] for p in palette) + bytes(256 - len(palette))
open('psd_indexed.psd', 'wb').write(psd(1, 8, 2, table, [bytes(row) for row in indices], False))
ppm('psd_indexed.psd', pal_pixels)
bits_rows = []
for y in range(H):
    row = bytearray((W + 7) // 8)
    for x in range(W):
        if mono[y * W + x] < 128:
            row[x // 8] |= 0x80 >> (x % 8)
    bits_rows.append(bytes(row))
open('psd_bitmap.psd', 'wb').write(psd(1, 1, 0, b'', bits_rows, True))
ppm('psd_bitmap.psd', [[(0, 0, 0) if mono[y * W + x] < 128 else (255, 255, 255) for x in range(W)] for y in range(H)])
PY
rm -f helper_* base_*
