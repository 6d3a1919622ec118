#!/usr/bin/env python3
"""Writes the archive folder content/archives/overlays/: the overlay layers the preview's layer
button cycles through and the export lays over the video (a vignette, a warm light leak, fine
lines). The pictures are small and smooth; they are scaled once to the video's size.

Run it after changing a layer; its output is committed:
    python3 content/generator/make_overlays.py
"""
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pictures  # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "archives", "overlays")
WIDTH, HEIGHT = 180, 320


def stretched(pixel_of_square, size):
    """A square picture function drawn over WIDTH x HEIGHT."""
    def pixel(x, y):
        return pixel_of_square(x * size / WIDTH, y * size / HEIGHT)
    return pixel


def lines(x, y):
    return (1, 1, 1, 0.12 if int(y) % 3 == 0 else 0.0)


LAYERS = [
    ("LayerVignette", "layer_vignette.png", stretched(pictures.vignette(256, 0.7), 256)),
    ("LayerLeak", "layer_leak.png", stretched(pictures.light_leak(256), 256)),
    ("LayerLines", "layer_lines.png", lines),
]


def main():
    os.makedirs(os.path.join(OUT, "pictures"), exist_ok=True)
    sprites = {}
    for name, file, pixel in LAYERS:
        pictures.write_png(os.path.join(OUT, "pictures", file), WIDTH, HEIGHT, pixel)
        sprites[name] = {"file": "pictures/" + file, "pivot": [0.5, 0.5], "pixels_per_unit": 100}
    with open(os.path.join(OUT, "archive.json"), "w") as out:
        json.dump({"format": 1, "sprites": sprites}, out, indent=1)
        out.write("\n")


if __name__ == "__main__":
    main()
