#!/usr/bin/python3
"""The per-frame image operations of velquin_bench_image, done with Pillow on inputs of the same sizes, so the two
can be compared (run: /usr/bin/python3 bench/pillow_frame_ops.py). Prints the median of repeated runs in
microseconds."""

import math
import statistics
import timeit

from PIL import Image, ImageChops, ImageFilter


def stage_frame(width, height, seed):
    # An opaque ellipse with a soft rim, like a figure on a transparent stage.
    image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    pixels = image.load()
    state = 2463534242 + seed
    for y in range(height):
        for x in range(width):
            state ^= (state << 13) & 0xFFFFFFFF
            state ^= state >> 17
            state ^= (state << 5) & 0xFFFFFFFF
            dx = (x - width / 2) / (width * 0.4)
            dy = (y - height / 2) / (height * 0.45)
            d = math.sqrt(dx * dx + dy * dy)
            alpha = 255 if d < 0.9 else (int(255 * (1.0 - d) * 10) if d < 1.0 else 0)
            pixels[x, y] = (state & 0xFF, (state >> 8) & 0xFF, (state >> 16) & 0xFF, max(0, min(255, alpha)))
    return image


def remove_dark_alpha_fringe(image):
    out = image.copy()
    pixels = out.load()
    width, height = out.size
    for y in range(height):
        for x in range(width):
            r, g, b, a = pixels[x, y]
            if 0 < a < 255:
                lum = (r + g + b) / 3.0
                if a < 22 or (lum < 42 and a < 190) or (lum < 80 and a < 110):
                    pixels[x, y] = (r, g, b, 0)
    return out


def chroma_key(image):
    mask = image.getchannel("A").point(lambda v: 255 if v >= 145 else 0)
    canvas = Image.new("RGBA", image.size, (1, 2, 3, 255))
    opaque = image.copy()
    opaque.putalpha(255)
    canvas.paste(opaque, (0, 0), mask)
    return canvas


def masked_blend(previous, nxt, alpha):
    d = ImageChops.difference(previous, nxt).convert("L")
    d = d.point(lambda v: 0 if v < 8 else min(255, int((v - 8) * 3.2)))
    d = d.filter(ImageFilter.GaussianBlur(1.1))
    mask = d.point(lambda v: int(max(0, min(255, v)) * alpha))
    out = Image.composite(nxt, previous, mask)
    p = previous.getchannel("A").point(lambda v: 255 if v >= 24 else 0)
    n = nxt.getchannel("A").point(lambda v: 255 if v >= 24 else 0)
    previous_only = ImageChops.subtract(p, n)
    next_only = ImageChops.subtract(n, p)
    transparent = Image.new("RGBA", previous.size, (0, 0, 0, 0))
    out = Image.composite(previous, out, previous_only)
    out = Image.composite(transparent, out, next_only)
    return out


def median_us(function, number):
    runs = timeit.repeat(function, number=number, repeat=5)
    return statistics.median(runs) / number * 1e6


def main():
    frame = stage_frame(180, 180, 1)
    other = stage_frame(180, 180, 2)
    picture = stage_frame(450, 600, 3)
    rows = [
        ("remove_dark_alpha_fringe 180x180", lambda: remove_dark_alpha_fringe(frame), 5),
        ("chroma_key_image 180x180", lambda: chroma_key(frame), 200),
        ("resize lanczos 450x600 -> 120x160", lambda: picture.resize((120, 160), Image.LANCZOS), 20),
        ("resize bicubic 450x600 -> 120x160", lambda: picture.resize((120, 160), Image.BICUBIC), 20),
        ("masked blend transition 180x180", lambda: masked_blend(frame, other, 0.4), 50),
    ]
    for name, function, number in rows:
        print(f"{name:40s} {median_us(function, number):10.1f} us")


if __name__ == "__main__":
    main()
