#!/usr/bin/python3
"""Reference outputs from Pillow for the image tests.

Usage: pillow_reference.py JOBS_FILE
Each line of JOBS_FILE is one JSON object with "op", "out" and the operation's arguments; inputs are PNG files
the test wrote. Outputs are written as PNG (RGBA, or L for single-channel results).
"""

import json
import sys

from PIL import Image, ImageChops, ImageFilter

FILTERS = {"lanczos": Image.Resampling.LANCZOS, "bicubic": Image.Resampling.BICUBIC}


def grey_input(path):
    # Single-channel inputs travel as RGBA with the value in every colour channel.
    return Image.open(path).convert("RGBA").getchannel("R")


def blend_transition(previous, following, alpha, masked):
    """The cross-fade rules, written with Pillow's own operations."""
    alpha = max(0.0, min(1.0, float(alpha)))
    if alpha <= 0:
        return previous
    if alpha >= 1:
        return following
    if not masked:
        return remove_dark_alpha_fringe(Image.blend(previous, following, alpha))
    diff = ImageChops.difference(previous, following).convert("L")
    diff = diff.point(lambda v: 0 if v < 8 else min(255, int((v - 8) * 3.2)))
    diff = diff.filter(ImageFilter.GaussianBlur(1.1))
    mask = diff.point(lambda v: int(max(0, min(255, v)) * alpha))
    out = Image.composite(following, previous, mask)
    p = previous.getchannel("A").point(lambda v: 255 if v >= 24 else 0)
    n = following.getchannel("A").point(lambda v: 255 if v >= 24 else 0)
    previous_only = ImageChops.subtract(p, n)
    next_only = ImageChops.subtract(n, p)
    transparent = Image.new("RGBA", previous.size, (0, 0, 0, 0))
    if alpha < 0.5:
        out = Image.composite(previous, out, previous_only)
        out = Image.composite(transparent, out, next_only)
    else:
        out = Image.composite(transparent, out, previous_only)
        out = Image.composite(following, out, next_only)
    return remove_dark_alpha_fringe(out)


def remove_dark_alpha_fringe(image):
    out = image.copy()
    pixels = out.load()
    for y in range(out.height):
        for x in range(out.width):
            r, g, b, a = pixels[x, y]
            if 0 < a < 255:
                lum = (r + g + b) / 3.0
                if a < 22 or (lum < 42 and a < 190) or (lum < 80 and a < 110):
                    pixels[x, y] = (r, g, b, 0)
    return out


def make_png(job):
    """Writes a PNG of one colour type from an RGBA pattern, for the decoder tests."""
    w, h = 7, 5
    base = Image.new("RGBA", (w, h))
    base.putdata([((x * 37 + y * 11) % 256, (x * 5 + y * 61) % 256, (x * 91 + y * 3) % 256,
                   (x * 40 + y * 50) % 256) for y in range(h) for x in range(w)])
    kind = job["kind"]
    if kind == "rgba":
        im = base
    elif kind == "rgb":
        im = base.convert("RGB")
    elif kind == "rgb_trns":
        im = base.convert("RGB")
        im.info["transparency"] = im.getpixel((2, 1))
        im.save(job["out"], transparency=im.getpixel((2, 1)))
        return
    elif kind == "l":
        im = base.convert("L")
    elif kind == "l_trns":
        im = base.convert("L")
        im.save(job["out"], transparency=im.getpixel((3, 2)))
        return
    elif kind == "la":
        im = base.convert("LA")
    elif kind == "palette":
        im = base.convert("RGB").quantize(16)
    elif kind == "palette_trns":
        im = base.quantize(16)  # RGBA quantize keeps per-entry alpha as a tRNS chunk
    elif kind == "bit1":
        im = base.convert("L").point(lambda v: 255 if v > 100 else 0).convert("1")
    elif kind == "grey16":
        im = Image.new("I;16", (w, h))
        im.putdata([(x * 9000 + y * 3001) % 65536 for y in range(h) for x in range(w)])
    elif kind == "rgb16":
        # Pillow cannot write 16-bit colour, so write the file with the standard library.
        write_rgb16(job["out"], w, h)
        return
    else:
        raise ValueError(kind)
    im.save(job["out"])


def write_rgb16(path, w, h):
    import struct
    import zlib

    raw = b""
    for y in range(h):
        raw += b"\0"
        for x in range(w):
            for c in range(3):
                raw += struct.pack(">H", (x * 7919 + y * 104729 + c * 15485) % 65536)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 16, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw)))
        f.write(chunk(b"IEND", b""))


def run(job):
    op = job["op"]
    if op == "make_png":
        make_png(job)
        return
    if op == "decode":
        Image.open(job["in"]).convert("RGBA").save(job["out"])
        return
    if op == "blur_l":
        grey_input(job["in"]).filter(ImageFilter.GaussianBlur(job["radius"])).save(job["out"])
        return
    im = Image.open(job["in"]).convert("RGBA")
    if op == "resize":
        out = im.resize((job["w"], job["h"]), FILTERS[job["filter"]])
    elif op == "rotate":
        out = im.rotate(job["angle"], resample=Image.Resampling.BICUBIC, expand=True)
    elif op == "blur":
        out = im.filter(ImageFilter.GaussianBlur(job["radius"]))
    elif op == "mesh":
        mesh = [(tuple(c["box"]), tuple(c["quad"])) for c in job["cells"]]
        out = im.transform((job["w"], job["h"]), Image.Transform.MESH, mesh, Image.Resampling.BICUBIC)
    elif op == "grey":
        out = im.convert("L")
    elif op == "alpha_composite":
        out = Image.open(job["dst"]).convert("RGBA")
        out.alpha_composite(im, (job["left"], job["top"]))
    elif op == "blend_transition":
        following = Image.open(job["next"]).convert("RGBA")
        out = blend_transition(im, following, job["alpha"], job["masked"])
    else:
        raise ValueError(op)
    out.save(job["out"])


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        for line in f:
            if line.strip():
                run(json.loads(line))


if __name__ == "__main__":
    main()
