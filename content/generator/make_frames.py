#!/usr/bin/env python3
"""Writes the archive folder content/archives/frames/: decorative frames a host offers through
`loadMyFrame` ("<archive>?GoldFrame"), each a stretched image over the whole video.

Run it after changing a frame; its output is committed:
    python3 content/generator/make_frames.py
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pictures  # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "archives", "frames")
WIDTH, HEIGHT = 180, 320
FRAMES = [("GoldFrame", "gold.png", (1.0, 0.82, 0.42)), ("SilverFrame", "silver.png", (0.86, 0.9, 1.0))]


def tinted(pixel, colour):
    def tint(x, y):
        r, g, b, a = pixel(x, y)
        return (r * colour[0], g * colour[1], b * colour[2], a)
    return tint


def template(name):
    return {"objects": [{
        "name": name,
        "rect": {"anchor_min": [0, 0], "anchor_max": [1, 1], "anchored_position": [0, 0],
                 "size_delta": [0, 0], "pivot": [0.5, 0.5]},
        "components": [{"type": "Image", "fields": {"sprite": {"$asset": "sprite/" + name},
                                                     "raycastTarget": False}}]}]}


def main():
    os.makedirs(os.path.join(OUT, "pictures"), exist_ok=True)
    os.makedirs(os.path.join(OUT, "templates"), exist_ok=True)
    sprites, templates = {}, {}
    for name, file, colour in FRAMES:
        pictures.write_png(os.path.join(OUT, "pictures", file), WIDTH, HEIGHT,
                           tinted(pictures.frame(WIDTH, HEIGHT, inset=5, thickness=1.6), colour))
        sprites[name] = {"file": "pictures/" + file, "pivot": [0.5, 0.5], "pixels_per_unit": 100}
        templates[name] = {"file": "templates/" + name + ".json"}
        with open(os.path.join(OUT, "templates", name + ".json"), "w") as out:
            json.dump(template(name), out, indent=1)
            out.write("\n")
    with open(os.path.join(OUT, "archive.json"), "w") as out:
        json.dump({"format": 1, "templates": templates, "sprites": sprites}, out, indent=1)
        out.write("\n")


if __name__ == "__main__":
    main()
