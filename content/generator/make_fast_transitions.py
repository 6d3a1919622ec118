#!/usr/bin/env python3
"""Writes the archive folder content/archives/fast_transitions/: transition scenes that cycle a
person's photos through an animation, each with a 9:16, a 4:5 and a square orientation, a few
picture groups and synchronizers of its own that pulse on the song's beats.

Run it after changing the scenes; its output is committed:
    python3 content/generator/make_fast_transitions.py
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pictures  # noqa: E402
from tree import ANALYSER_SPEED, Tree, asset, box, ref, refs, stretch, write_json  # noqa: E402

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "archives", "fast_transitions")

ORIENTATIONS = [("Portrait", 720, 1280), ("InstaPortrait", 720, 900), ("Square", 720, 720)]
FILL_AND_CROP = 2
ENTRY = 0.6  # seconds a photo takes to come in

PLUGIN_LISTS = ["_SynchronizeParticle", "_SynchronizeColors", "_SynchronizeFlare",
                "_SynchronizeImageFill", "_SynchronizeLight", "_SynchronizeParticleNoice",
                "_SynchronizeParticleSize", "_SynchronizeParticleSpwamedSize",
                "_SynchronizePosition", "_SynchronizeRotation", "_SynchronizeScale",
                "_SynchronizeUiEffectToneMode", "_SynchronizeUIGradient", "_SynchronizeVibration"]
LIST_OF = {"SynchronizeScale": "_SynchronizeScale", "SynchronizeColor": "_SynchronizeColors",
           "SynchronizeRotation": "_SynchronizeRotation",
           "SynchronizeImageFill": "_SynchronizeImageFill"}


class Scene(Tree):
    """A transition scene: collects its synchronizers into the template record's lists."""

    def __init__(self):
        super().__init__()
        self.lists = {name: [] for name in PLUGIN_LISTS}

    def sync(self, type_name, fields):
        fields = dict(fields)
        # The scene keeps its own settings: the user's sliders do not reach it.
        fields["_IsAffectedToUserSetting"] = False
        made = self.component("AudioSynchronizer." + type_name, fields)
        self.lists[LIST_OF[type_name]].append(ref(made))
        return made

    def image(self, colour=(1, 1, 1, 1), sprite=None, material=None, **extra):
        fields = {"color": list(colour)}
        if sprite:
            fields["sprite"] = asset("sprite", sprite)
        if material:
            fields["material"] = asset("material", material)
        fields.update(extra)
        return self.component("Image", fields)

    def photo(self, index):
        return self.image(sprite="Placeholder%d" % (index % 4), fitting=FILL_AND_CROP)


def curve(path, prop, keys, mode="smooth"):
    return {"path": path, "property": prop, "mode": mode, "keys": [[round(t, 4), v] for t, v in keys]}


def merged(curves):
    """One curve per animated property, its keys in time order (a later key at the same time
    wins), so that a shot's entry and its exit make one movement."""
    by_target = {}
    for each in curves:
        key = (each["path"], each["property"])
        if key in by_target:
            by_target[key]["keys"] += each["keys"]
        else:
            by_target[key] = dict(each, keys=list(each["keys"]))
    for each in by_target.values():
        keys = []
        for time, value in sorted(each["keys"], key=lambda k: k[0]):
            if keys and time <= keys[-1][0]:
                keys[-1] = [keys[-1][0], value]
            else:
                keys.append([time, value])
        each["keys"] = keys
    return list(by_target.values())


def shown_between(path, start, end, length):
    """Active from `start` to `end` seconds of the loop (end past the length wraps nothing)."""
    keys = [[0, 1 if start <= 0 else 0]]
    if start > 0:
        keys.append([start, 1])
    if end < length:
        keys.append([end, 0])
    return curve(path, "active", keys, "constant")


# ---- the kinds of transition ---------------------------------------------------------------
# Each kind gives, for one orientation, the picture groups (lists of image components), the
# objects under the stage and the curves of its clip.

class Kind:
    def __init__(self, name, groups, length, background, accent):
        self.name = name
        self.groups = groups
        self.length = length
        self.background = background
        self.accent = accent

    def step(self):
        return self.length / self.groups

    def card(self, t, g, width, height, images=1):
        """A shot: its images, laid over the whole frame (several side by side)."""
        made = [t.photo(g) for _ in range(images)]
        children = []
        for i, image in enumerate(made):
            if images == 1:
                rect = stretch()
            else:
                w = width / images
                rect = box(-width / 2 + w * (i + 0.5), 0, w - 8, height)
            children.append(t.obj("Panel%d" % i, [image], rect=rect))
        return made, children


def simple_shots(t, kind, width, height, entry, exit_curves=None, inset=0, border=None):
    groups, objects, curves = [], [], []
    d = kind.step()
    for g in range(kind.groups):
        images, panels = kind.card(t, g, width - 2 * inset, height - 2 * inset)
        groups.append(images)
        children = []
        if border:
            children.append(t.obj("Border", [t.image(border)], rect=box(0, 0, width - inset * 2 + 16,
                                                                          height - inset * 2 + 16)))
        children += panels
        path = "Stage/Shot%d" % g
        objects.append(t.obj("Shot%d" % g, children=children,
                             rect=box(0, 0, width - 2 * inset, height - 2 * inset)))
        start = g * d
        end = kind.length if g == kind.groups - 1 else (g + 1) * d + ENTRY
        curves.append(shown_between(path, start, end, kind.length))
        curves += entry(path, start, g)
        if exit_curves and g < kind.groups - 1:
            curves += exit_curves(path, (g + 1) * d, g)
    return groups, objects, curves


def slide(kind, t, width, height):
    def entry(path, start, g):
        side = width if g % 2 == 0 else -width
        return [curve(path, "anchored_position.x", [[0, side], [start, side], [start + ENTRY, 0]]),
                curve(path, "scale.x", [[0, 1], [start, 1]], "constant")]

    def leave(path, start, g):
        side = -0.4 * width if g % 2 == 0 else 0.4 * width
        return [curve(path, "anchored_position.x", [[start, 0], [start + ENTRY, side]])]
    return simple_shots(t, kind, width, height, entry, leave)


def zoom_through(kind, t, width, height):
    def entry(path, start, g):
        return [curve(path, "scale.x", [[0, 0.4], [start, 0.4], [start + ENTRY, 1]]),
                curve(path, "scale.y", [[0, 0.4], [start, 0.4], [start + ENTRY, 1]])]

    def through(path, start, g):
        return [curve(path, "scale.x", [[start, 1], [start + ENTRY, 2.6]]),
                curve(path, "scale.y", [[start, 1], [start + ENTRY, 2.6]])]
    groups, objects, curves = simple_shots(t, kind, width, height, entry, through)
    # The shot zooming past is in front: the shots are drawn newest last, so the one leaving
    # fades instead of covering the new one.
    for g in range(kind.groups - 1):
        d = kind.step()
        curves.append(curve("Stage/Shot%d/Panel0" % g, "Image.color.a",
                            [[0, 1], [(g + 1) * d, 1], [(g + 1) * d + ENTRY, 0]]))
    return groups, objects, curves


def spin(kind, t, width, height):
    def entry(path, start, g):
        turn = 200 if g % 2 == 0 else -200
        return [curve(path, "rotation.z", [[0, turn], [start, turn], [start + ENTRY * 1.4, 0]]),
                curve(path, "scale.x", [[0, 0.1], [start, 0.1], [start + ENTRY * 1.4, 1]]),
                curve(path, "scale.y", [[0, 0.1], [start, 0.1], [start + ENTRY * 1.4, 1]])]
    return simple_shots(t, kind, width, height, entry, inset=40, border=(1, 1, 1, 0.95))


def flip_cards(kind, t, width, height):
    def entry(path, start, g):
        return [curve(path, "scale.x", [[0, 0], [start, 0], [start + ENTRY * 0.5, 1.08],
                                        [start + ENTRY, 1]]),
                curve(path, "rotation.z", [[0, 0], [start, (g % 3 - 1) * 4]], "constant")]
    return simple_shots(t, kind, width, height, entry, inset=70, border=(1, 0.97, 0.9, 1))


def split_panels(kind, t, width, height):
    groups, objects, curves = [], [], []
    d = kind.step()
    panels_per_shot = 3
    for g in range(kind.groups):
        images, panels = kind.card(t, g, width, height, panels_per_shot)
        groups.append(images)
        path = "Stage/Shot%d" % g
        objects.append(t.obj("Shot%d" % g, children=panels, rect=stretch()))
        start = g * d
        end = kind.length if g == kind.groups - 1 else (g + 1) * d + ENTRY + 0.3
        curves.append(shown_between(path, start, end, kind.length))
        for i in range(panels_per_shot):
            w = width / panels_per_shot
            x = -width / 2 + w * (i + 0.5)
            y = height if (i + g) % 2 == 0 else -height
            lag = 0.12 * i
            curves.append(curve(path + "/Panel%d" % i, "anchored_position.y",
                                [[0, y], [start + lag, y], [start + lag + ENTRY, 0]]))
            curves.append(curve(path + "/Panel%d" % i, "anchored_position.x", [[0, x]], "constant"))
    return groups, objects, curves


def mosaic_grid(kind, t, width, height):
    groups, objects, curves = [], [], []
    d = kind.step()
    gap = 12
    tile_w = (width - 3 * gap) / 2
    tile_h = (height - 3 * gap) / 2
    for g in range(kind.groups):
        images = [t.photo(g) for _ in range(4)]
        groups.append(images)
        tiles = []
        for i, image in enumerate(images):
            x = (i % 2 - 0.5) * (tile_w + gap)
            y = (0.5 - i // 2) * (tile_h + gap)
            tiles.append(t.obj("Tile%d" % i, [image], rect=box(x, y, tile_w, tile_h)))
        path = "Stage/Shot%d" % g
        objects.append(t.obj("Shot%d" % g, children=tiles, rect=stretch()))
        start = g * d
        end = kind.length if g == kind.groups - 1 else (g + 1) * d + ENTRY + 0.45
        curves.append(shown_between(path, start, end, kind.length))
        for i in range(4):
            lag = 0.15 * [0, 1, 3, 2][i]
            for axis in "xy":
                curves.append(curve(path + "/Tile%d" % i, "scale." + axis,
                                    [[0, 0], [start + lag, 0], [start + lag + ENTRY * 0.7, 1.06],
                                     [start + lag + ENTRY, 1]]))
    return groups, objects, curves


def film_strip(kind, t, width, height):
    groups, frames = [], []
    d = kind.step()
    frame_w = width * 0.78
    frame_h = min(height * 0.62, frame_w * 1.25)
    spacing = frame_w + 40
    for g in range(kind.groups):
        images, panels = kind.card(t, g, frame_w, frame_h)
        groups.append(images)
        frames.append(t.obj("Frame%d" % g, children=panels, rect=box(g * spacing, 0, frame_w, frame_h)))
    strip_w = spacing * kind.groups + width
    # A row of sprocket holes above and below each frame.
    holes = [t.obj("Holes%d%s" % (g, side), [t.image((1, 1, 1, 0.9), sprite="Sprockets")],
                   rect=box(g * spacing, sign * (frame_h / 2 + 34), spacing, 26))
             for g in range(kind.groups) for side, sign in (("Top", 1), ("Bottom", -1))]
    band = t.obj("Band", [t.image((0.06, 0.05, 0.05, 1))],
                 rect=box(strip_w / 2 - width / 2, 0, strip_w, frame_h + 110))
    strip = t.obj("Strip", children=[band] + holes + frames, rect=box(0, 0, width, frame_h))
    keys = []
    for g in range(kind.groups):
        keys.append([g * d + ENTRY, -g * spacing])
        keys.append([(g + 1) * d, -g * spacing])
    keys[-1][0] = kind.length
    keys.insert(0, [0, 0])
    curves = [curve("Stage/Strip", "anchored_position.x", keys)]
    return groups, [strip], curves


def light_leak(kind, t, width, height):
    def entry(path, start, g):
        return [curve(path + "/Panel0", "Image.color.a", [[0, 0], [start, 0], [start + 1.0, 1]],
                      "linear"),
                curve(path, "scale.x", [[start, 1.08], [start + kind.step() + 1, 1]], "linear"),
                curve(path, "scale.y", [[start, 1.08], [start + kind.step() + 1, 1]], "linear")]
    groups, objects, curves = simple_shots(t, kind, width, height, entry)
    flash = [[0, 0]]
    for g in range(1, kind.groups):
        cut = g * kind.step()
        flash += [[cut - 0.3, 0], [cut + 0.35, 0.85], [cut + 1.2, 0]]
    curves.append(curve("Leak", "Image.color.a", flash))
    return groups, objects, curves


KINDS = [
    (Kind("SlideAway", 5, 10, ((0.12, 0.14, 0.22), (0.03, 0.04, 0.08)), (0.45, 0.8, 1)), slide),
    (Kind("ZoomThrough", 6, 12, ((0.2, 0.06, 0.22), (0.02, 0.01, 0.05)), (1, 0.35, 0.8)), zoom_through),
    (Kind("SpinIn", 4, 9.6, ((0.95, 0.55, 0.3), (0.55, 0.15, 0.35)), (1, 0.85, 0.5)), spin),
    (Kind("FlipCards", 5, 11, ((0.93, 0.9, 0.84), (0.78, 0.72, 0.64)), (1, 0.6, 0.45)), flip_cards),
    (Kind("SplitPanels", 4, 10, ((0.05, 0.05, 0.06), (0.12, 0.12, 0.14)), (0.3, 1, 0.75)), split_panels),
    (Kind("MosaicGrid", 3, 9, ((0.98, 0.98, 0.98), (0.88, 0.9, 0.95)), (0.3, 0.55, 1)), mosaic_grid),
    (Kind("FilmStrip", 8, 16, ((0.16, 0.12, 0.1), (0.05, 0.04, 0.03)), (1, 0.8, 0.45)), film_strip),
    (Kind("LightLeak", 6, 15, ((0.25, 0.12, 0.05), (0.06, 0.03, 0.02)), (1, 0.7, 0.35)), light_leak),
]


def make_scene(kind, build):
    t = Scene()
    fields = {}
    orientations = []
    clips = {}
    for variant, width, height in ORIENTATIONS:
        groups, stage_children, curves = build(kind, t, width, height)
        managers = [t.component("Cadrel.ImageManager", {"ImageList": refs(group)}) for group in groups]
        holders = [t.obj("Group%d" % g, [manager]) for g, manager in enumerate(managers)]
        stage = t.obj("Stage", children=stage_children, rect=stretch())
        extras = []
        if kind.name == "LightLeak":
            extras.append(t.obj("Leak", [t.image((1, 0.75, 0.45, 0), sprite="LightLeak",
                                                 material="Additive")], rect=stretch()))
        ring = t.obj("Pulse", [t.image(kind.accent + (0.35,), sprite="Ring", material="Additive"),
                               t.sync("SynchronizeScale", {"beatScale": [1.25, 1.25, 1],
                                                           "restScale": [0.9, 0.9, 1]}),
                               t.sync("SynchronizeRotation", {"beatSpeed": 240, "restSpeed": 12,
                                                              "ClockWise": True})],
                     rect=box(0, -height * 0.36, width * 0.22, width * 0.22))
        background = t.obj("Background", [t.image(sprite="Back" + kind.name)], rect=stretch())
        clip_name = "%s_%s" % (kind.name, variant)
        animator = t.component("Animator", {"controller": asset("controller", clip_name)})
        data = t.component("Cadrel.TransitionData", {"ImageList": refs(managers),
                                                     "_Animator": ref(animator)})
        made = t.obj(variant + "Template", [data, animator],
                     children=[background, stage] + extras + [ring] + holders,
                     rect=stretch())
        orientations.append(made)
        fields[variant + "Template"] = ref(made)
        fields[variant + "Animator"] = ref(animator)
        clips[clip_name] = {"length": kind.length, "loop": True, "curves": merged(curves)}
    record = t.component("Cadrel.TemplateData")
    plugins = {name: t.lists[name] for name in PLUGIN_LISTS}
    record["fields"] = {"_SynchronizablePlugins": {name: [] for name in PLUGIN_LISTS},
                        "AllUsedSynchronizablePlugins": plugins}
    for key in ("PortraitTemplate", "PortraitAnimator", "InstaPortraitTemplate",
                "InstaPortraitAnimator", "SquareTemplate", "SquareAnimator"):
        record["fields"][key] = fields[key]
    analyser = t.component("Cadrel.AddInSpectrolizer", {"speed": ANALYSER_SPEED})
    root = t.obj(kind.name, [record, analyser], children=orientations, rect=stretch())
    return {"objects": [root]}, clips


def gradient(width, height, top, bottom):
    def pixel(x, y):
        v = y / (height - 1)
        u = x / (width - 1)
        glow = max(0.0, 1 - math.hypot(u - 0.5, v - 0.4) / 0.8) ** 2 * 0.12
        return tuple(min(1.0, top[i] * (1 - v) + bottom[i] * v + glow) for i in range(3)) + (1,)
    return pixel


def sprockets(width, height, holes=8):
    """White rounded holes in a row on a clear band, for a film strip's edges."""
    pitch = width / holes

    def pixel(x, y):
        u = (x + 0.5) % pitch - pitch / 2
        v = y + 0.5 - height / 2
        d = max(abs(u) / (pitch * 0.3), abs(v) / (height * 0.36))
        return (1, 1, 1, 0.9 * max(0.0, min(1.0, (1 - d) * 6)))
    return pixel


def main():
    os.makedirs(os.path.join(OUT, "pictures"), exist_ok=True)
    drawn = {
        "ring.png": (128, 128, pictures.ring(128)),
        "light_leak.png": (128, 128, pictures.light_leak(128)),
        "sprockets.png": (256, 16, sprockets(256, 16)),
    }
    colours = [((0.95, 0.55, 0.35), (0.45, 0.15, 0.45)), ((0.3, 0.65, 0.95), (0.1, 0.15, 0.4)),
               ((0.5, 0.85, 0.55), (0.1, 0.35, 0.3)), ((0.95, 0.8, 0.35), (0.6, 0.25, 0.1))]
    for j, (top, bottom) in enumerate(colours):
        drawn["placeholder_%d.png" % j] = (90, 160, pictures.placeholder(90, 160, top, bottom, j))
    for kind, _ in KINDS:
        drawn["back_%s.png" % kind.name.lower()] = (36, 64, gradient(36, 64, *kind.background))
    for file, (width, height, pixel) in drawn.items():
        pictures.write_png(os.path.join(OUT, "pictures", file), width, height, pixel)

    def sprite(file, width, height):
        return {"file": "pictures/" + file, "rect": [0, 0, width, height], "pivot": [0.5, 0.5],
                "pixels_per_unit": 100}

    sprites = {"Ring": sprite("ring.png", 128, 128),
               "LightLeak": sprite("light_leak.png", 128, 128),
               "Sprockets": sprite("sprockets.png", 256, 16)}
    for j in range(len(colours)):
        sprites["Placeholder%d" % j] = sprite("placeholder_%d.png" % j, 90, 160)
    templates, clips, controllers = {}, {}, {}
    for kind, build in KINDS:
        sprites["Back" + kind.name] = sprite("back_%s.png" % kind.name.lower(), 36, 64)
        scene, scene_clips = make_scene(kind, build)
        templates[kind.name] = scene
        for name, clip in scene_clips.items():
            clips[name] = clip
            controllers[name] = {"states": [{"name": "0", "clip": name}], "default": "0"}
    for name, data in templates.items():
        write_json(os.path.join(OUT, "templates", name + ".json"), data)
    manifest = {
        "format": 1,
        "templates": {name: {"file": "templates/%s.json" % name} for name in templates},
        "sprites": sprites,
        "materials": {"Additive": {"shader": "UI/Additive", "colors": {"_Color": [1, 1, 1, 1]}}},
        "clips": clips,
        "controllers": controllers,
    }
    write_json(os.path.join(OUT, "archive.json"), manifest)


if __name__ == "__main__":
    main()
