#!/usr/bin/env python3
"""Writes the archive folder content/archives/beats/: beat templates drawn over the photo template.

Each template has its three variants, one camera that clears only depth (the photo shows through),
two editable text slots on a world-space canvas, an analyser (AddInSpectrolizer, speed 16) and
synchronizers: some placed directly (and listed in the template's lists), some made by add-ins.
Everything sits far left of the scene origin, out of sight of the preview's own cameras.

Each template's own song is the archive's audio clip of the template's name, songs/<name>.mp3:
the build synthesises it (generate_samples --template-songs) into the copy of this folder it packs,
so the manifest names it and the folder does not hold it.

Run it after changing the templates; its output is committed:
    python3 content/generator/make_beat_templates.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pictures  # noqa: E402
from tree import ANALYSER_SPEED, Tree, asset, box, ref, write_json  # noqa: E402

# The archive folder; a test writes a second copy elsewhere and compares.
OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "archives", "beats")

# Variant name, canvas size in pixels, view size in scene units (the camera shows 10 units high).
VARIANTS = [("_720X1280", 720, 1280), ("_720X900", 720, 900), ("_720X720", 720, 720)]
UNITS_HIGH = 10.0
OFFSET = [-5000, 0, 0]  # where the template's content sits, away from the preview's cameras

KINDS = ["_SynchronizeParticle", "_SynchronizeColors", "_SynchronizeFlare", "_SynchronizeImageFill",
         "_SynchronizeLight", "_SynchronizeParticleNoice", "_SynchronizeParticleSize",
         "_SynchronizeParticleSpwamedSize", "_SynchronizePosition", "_SynchronizeRotation",
         "_SynchronizeScale", "_SynchronizeUiEffectToneMode", "_SynchronizeUIGradient",
         "_SynchronizeVibration"]
LIST_OF = {
    "SynchronizeParticle": "_SynchronizeParticle",
    "SynchronizeColor": "_SynchronizeColors",
    "SynchronizeFlare": "_SynchronizeFlare",
    "SynchronizeImageFill": "_SynchronizeImageFill",
    "SynchronizeLight": "_SynchronizeLight",
    "SynchronizeParticleNoice": "_SynchronizeParticleNoice",
    "SynchronizeParticleSize": "_SynchronizeParticleSize",
    "SynchronizeParticleSpwamedSize": "_SynchronizeParticleSpwamedSize",
    "SynchronizePosition": "_SynchronizePosition",
    "SynchronizeRotation": "_SynchronizeRotation",
    "SynchronizeScale": "_SynchronizeScale",
    "SynchronizeUiEffectToneMode": "_SynchronizeUiEffectToneMode",
    "SynchronizeUIGradient": "_SynchronizeUIGradient",
    "SynchronizeVibration": "_SynchronizeVibration",
}


class BeatTemplate(Tree):
    """A tree that keeps the template's lists and references its ParticleData for add-ins."""

    def __init__(self):
        super().__init__()
        self.data = self.component("Cadrel.ParticleData")
        self.user_lists = {kind: [] for kind in KINDS}
        self.all_lists = {kind: [] for kind in KINDS}

    def sync(self, kind, fields, user=False):
        """A synchronizer placed directly; user ones follow the sliders."""
        fields = dict(fields)
        fields["_IsAffectedToUserSetting"] = user
        made = self.component("AudioSynchronizer." + kind, fields)
        self.all_lists[LIST_OF[kind]].append(ref(made))
        if user:
            self.user_lists[LIST_OF[kind]].append(ref(made))
        return made

    def add_in(self, kind, fields, user=True):
        """An add-in that makes its synchronizer on the first frame and registers it."""
        # The add-in's threshold is copied into its synchronizer (the vibration add-in's is not).
        fields = {("Beat" if kind == "SynchronizeVibration" else "Beats"): 10, **fields}
        fields["_IsAffectedToUserSetting"] = user
        fields["_TemplateData"] = ref(self.data)
        return self.component("Tavo.AddIn" + kind, fields)


def particles(t, main, emission, shape, noise=None, size_curve=None, colours=None,
              material="ParticleAdditive", min_size=0.0, sorting=0):
    fields = {"main": main, "emission": emission, "shape": shape,
              "renderer": {"material": asset("material", material), "minParticleSize": min_size,
                           "sortingOrder": sorting}}
    if noise:
        fields["noise"] = noise
    if size_curve:
        fields["sizeOverLifetime"] = {"enabled": True, "x": {"keys": size_curve},
                                      "xMultiplier": 1, "yMultiplier": 1, "zMultiplier": 1}
    if colours:
        fields["colorOverLifetime"] = {"enabled": True, "startColor": colours[0],
                                       "endColor": colours[1]}
    return t.component("ParticleSystem", fields)


def sprite_renderer(t, sprite, colour, sorting=0, material="SpriteAdditive"):
    return t.component("SpriteRenderer", {"sprite": asset("sprite", sprite), "color": colour,
                                          "material": asset("material", material),
                                          "sortingOrder": sorting})


def text_canvas(t, width, height, labels):
    """A world-space canvas the size of the variant, filling the camera's view."""
    canvas = t.obj("Texts", [t.component("Canvas", {"renderMode": 2, "sortingOrder": 10})],
                   children=labels,
                   rect={"anchor_min": [0.5, 0.5], "anchor_max": [0.5, 0.5],
                         "anchored_position": [0, 0], "size_delta": [width, height],
                         "pivot": [0.5, 0.5]},
                   position=[0, 0, -0.5], scale=[UNITS_HIGH / height, UNITS_HIGH / height, 1])
    return canvas


# ---- NeonPulse -----------------------------------------------------------------------------

def neon_variant(t, name, width, height, texts, rich):
    """Club light: pulsing rings, a burst of cyan and magenta sparks, an equaliser and a title."""
    upp = UNITS_HIGH / height  # scene units per canvas pixel: the camera shows 10 units high
    w = width * upp
    h = UNITS_HIGH
    k = height / 1280  # UI sizes follow the variant's height, as the scene parts do
    title = t.component("Text", {"text": "NEON NIGHTS", "fontSize": 84, "color": [1, 1, 1, 1],
                                 "alignment": 4, "wrap": False})
    subtitle = t.component("Text", {"text": "feel the beat", "fontSize": 40,
                                    "color": [0.5, 1, 1, 1], "alignment": 4, "wrap": False})
    texts[0].append(ref(title))
    texts[1].append(ref(subtitle))
    bar_colours = [[0.1, 1, 1, 1], [0.3, 0.6, 1, 1], [0.8, 0.3, 1, 1], [1, 0.2, 0.8, 1],
                   [1, 0.3, 0.5, 1]]
    bars = []
    for i, colour in enumerate(bar_colours):
        fill = t.component("Image", {"color": colour, "sprite": asset("sprite", "White"),
                                     "type": 3, "fillMethod": 1, "fillOrigin": 0,
                                     "fillAmount": 0.2})
        bars.append(t.obj("Bar%d" % i, [fill, t.sync("SynchronizeImageFill", {
            "BeatAmount": 1 - 0.12 * abs(2 - i), "RestAmount": 0.12}, user=i % 2 == 0)],
            rect=box((i - 2) * 46, 0, 30, 150 * max(k, 0.7), anchor=(0.5, 0.5))))
    gradient_band = t.obj("Band", [
        t.component("Image", {"color": [1, 1, 1, 0.85]}),
        t.component("UIGradient", {"color1": [0.1, 1, 1, 1], "color2": [1, 0.1, 0.8, 1]}),
        t.add_in("SynchronizeUIGradient", {
            "IsSynchronizeOffset": True, "IsSynchronizeRotation": True, "beatOffset": 0.5,
            "restOffset": -0.3, "Type": 0, "beatRotation": 360, "restRotation": 40}, user=True)],
        rect=box(0, -height * 0.5 + 300 * max(k, 0.75), 520, 8))
    flash = t.obj("Flash", [
        t.component("Image", {"color": [0.3, 1, 1, 0.45], "sprite": asset("sprite", "Ring")}),
        t.component("UIToneEffect", {"toneMode": 1, "toneLevel": 0}),
        t.sync("SynchronizeUiEffectToneMode", {"BeatAmount": 1, "RestAmount": 0}, user=True)],
        rect=box(0, 70 * k, 600 * k, 600 * k))
    labels = [
        t.obj("Shade", [t.component("Image", {"color": [0, 0, 0.05, 0.45],
                                              "sprite": asset("sprite", "Glow")})],
              rect=box(0, -height * 0.5 + 200 * max(k, 0.75), 760, 260)),
        flash,
        t.obj("Title", [title, t.add_in("SynchronizeColor", {
            "beatColors": [[0.3, 1, 1, 1], [1, 0.35, 0.9, 1], [1, 1, 1, 1]],
            "restColor": [0.95, 0.95, 1, 1]}, user=False)],
            rect=box(0, -height * 0.5 + 230 * max(k, 0.75), 700, 110)),
        t.obj("Subtitle", [subtitle], rect=box(0, -height * 0.5 + 160 * max(k, 0.75), 700, 60)),
        gradient_band,
        t.obj("Equaliser", children=bars, rect=box(0, height * 0.5 - 170 * k, 260, 150)),
    ]
    ring_colour = [0.1, 0.95, 1, 1]
    rings = t.obj("Rings", [t.add_in("SynchronizeVibration", {"beatVibration": 0.08,
                                                              "restVibration": 0}, user=True)],
                  children=[
        t.obj("Outer", [sprite_renderer(t, "Ring", ring_colour, 2, material="SpriteAlpha"),
                        t.sync("SynchronizeScale", {"beatScale": [3.3, 3.3, 1],
                                                    "restScale": [2.4, 2.4, 1]}, user=True),
                        t.add_in("SynchronizeRotation", {"beatSpeed": 260, "restSpeed": 20,
                                                         "ClockWise": True}, user=True)],
              scale=[2.4, 2.4, 1]),
        t.obj("Inner", [sprite_renderer(t, "Ring", [1, 0.25, 0.85, 0.95], 2, material="SpriteAlpha"),
                        t.add_in("SynchronizeScale", {"beatScale": [1.9, 1.9, 1],
                                                      "restScale": [1.3, 1.3, 1],
                                                      "_ScaleOnAxis": 0}, user=False),
                        t.sync("SynchronizeRotation", {"beatSpeed": 300, "restSpeed": 30,
                                                       "ClockWise": False})],
              scale=[1.3, 1.3, 1]),
        t.obj("Core", [sprite_renderer(t, "Glow", [0.6, 0.9, 1, 0.3], 1)], scale=[1.4, 1.4, 1]),
        t.obj("Light", [t.component("Light2D", {"color": [0.3, 0.9, 1, 1], "intensity": 0.12,
                                                "pointOuterRadius": 2.4}),
                        t.add_in("SynchronizeLight", {"beatIntensity": 0.5,
                                                      "restIntensity": 0.12}, user=True)]),
    ])
    burst = t.obj("Burst", [
        particles(t, {"duration": 5, "loop": True, "startLifetime": 2.4, "startSpeed": 1.2,
                      "startSize": 0.2, "startColor": [0.3, 1, 1, 0.95], "maxParticles": 600,
                      "randomSeed": 11},
                  {"rateOverTime": 45}, {"shapeType": 1, "radius": 0.9},
                  size_curve=[[0, 0.3], [0.25, 1], [1, 0]],
                  colours=[[0.7, 1, 1, 0.9], [0.6, 0.3, 1, 0]], material="ParticleAlpha",
                  sorting=3),
        t.sync("SynchronizeParticle", {"beatSimulation": 15, "restSimulation": 1}, user=True),
        t.sync("SynchronizeParticleSize", {"beatSize": 2.2, "restSize": 1, "_SelectAxis": 0},
               user=False),
        t.add_in("SynchronizeColor", {"beatColors": [[0.3, 1, 1, 1], [1, 0.3, 0.9, 1],
                                                     [0.6, 0.5, 1, 1]],
                                      "restColor": [0.5, 0.9, 1, 1]}, user=True)])
    haze = t.obj("Haze", [
        particles(t, {"duration": 8, "loop": True, "startLifetime": 7, "startSpeed": 0.05,
                      "startSize": 0.05, "startColor": [1, 0.4, 0.9, 0.9], "maxParticles": 300,
                      "randomSeed": 23},
                  {"rateOverTime": 30}, {"shapeType": 2, "boxSize": [w, h, 0.1]},
                  noise={"enabled": True, "strength": 0.2, "frequency": 0.6, "scrollSpeed": 0.3},
                  colours=[[1, 1, 1, 0.9], [0.3, 0.8, 1, 0]], sorting=1),
        t.add_in("SynchronizeParticleNoice", {"beatNoice": 15, "restNoice": 0.2,
                                              "_beatNoice": [15, 15, 15],
                                              "_restNoice": [0.2, 0.2, 0.2]}, user=True),
        t.sync("SynchronizeParticleSpwamedSize", {"beatSize": 0.012, "restSize": 0.004},
               user=True)])
    flare = t.obj("Flare", [t.component("LensFlare", {"brightness": 0, "color": [0.6, 1, 1, 1]}),
                            t.sync("SynchronizeFlare", {"beatBrightness": 1.6,
                                                        "restBrightness": 0.3}, user=True)],
                  position=[0, 0, -0.1])
    title_canvas = text_canvas(t, width, height, labels)
    bounce = t.obj("Bounce", [t.sync("SynchronizePosition", {"beatPos": 0.18, "restPos": 0},
                                     user=False)], children=[title_canvas])
    centre = t.obj("Centre", children=[rings, burst, flare], position=[0, 0.55 * k, 0],
                   scale=[max(k, 0.7), max(k, 0.7), 1])
    return t.obj(name, children=[haze, centre, bounce], position=OFFSET,
                 active=name == "_720X1280")


# ---- GoldenDust ----------------------------------------------------------------------------

def golden_variant(t, name, width, height, texts, rich):
    """Warm and festive: falling gold dust, bokeh, a sparkling star and a golden title."""
    upp = UNITS_HIGH / height
    w = width * upp
    h = UNITS_HIGH
    title = t.component("Text", {"text": "Golden Moments", "fontSize": 68,
                                 "color": [1, 0.86, 0.5, 1], "alignment": 4, "wrap": False})
    subtitle = t.component("RichText", {"text": "with love", "fontSize": 42,
                                    "color": [1, 0.95, 0.85, 1], "alignment": 4, "wrap": False})
    texts[0].append(ref(title))
    rich[1].append(ref(subtitle))
    underline = t.component("Image", {"color": [1, 0.8, 0.4, 1], "sprite": asset("sprite", "White"),
                                      "type": 3, "fillMethod": 0,
                                      "fillOrigin": 0, "fillAmount": 0.3})
    labels = [
        t.obj("Shade", [t.component("Image", {"color": [0.05, 0.02, 0, 0.3],
                                              "sprite": asset("sprite", "Glow")})],
              rect=box(0, height * 0.5 - 240, 780, 280)),
        t.obj("Title", [title, t.sync("SynchronizeColor", {
            "beatColors": [[1, 0.95, 0.7, 1], [1, 0.75, 0.35, 1]],
            "restColor": [1, 0.86, 0.5, 1]}, user=True),
            t.add_in("SynchronizeScale", {"beatScale": [1.12, 1.12, 1],
                                          "restScale": [1, 1, 1], "_ScaleOnAxis": 0}, user=True)],
            rect=box(0, height * 0.5 - 190, 700, 110)),
        t.obj("Underline", [underline, t.add_in("SynchronizeImageFill", {
            "BeatAmount": 1, "RestAmount": 0.35}, user=True)],
            rect=box(0, height * 0.5 - 250, 360, 5)),
        t.obj("Subtitle", [subtitle, t.component("UIGradient", {
            "color1": [1, 0.95, 0.8, 1], "color2": [1, 0.7, 0.3, 1]}),
            t.sync("SynchronizeUIGradient", {"IsSynchronizeVerticleHorizontalOffset": True,
                                             "VAndHBeatOffset": [0.4, 0.2],
                                             "VAndHRestOffset": [-0.3, 0], "Type": 1,
                                             "IsSynchronizeRotation": True, "beatRotation": 90,
                                             "restRotation": 0}, user=False)],
            rect=box(0, height * 0.5 - 300, 700, 60)),
        t.obj("Glint", [t.component("Image", {"color": [1, 0.9, 0.6, 0.8],
                                              "sprite": asset("sprite", "Spark")}),
                        t.component("UIToneEffect", {"toneMode": 1, "toneLevel": 0}),
                        t.add_in("SynchronizeUiEffectToneMode", {"BeatAmount": 0.0,
                                                                 "RestAmount": 0.6}, user=False)],
              rect=box(260, height * 0.5 - 170, 90, 90)),
    ]
    dust = t.obj("Dust", [
        particles(t, {"duration": 6, "loop": True, "startLifetime": 8, "startSpeed": 0.5,
                      "startSize": 0.09, "startColor": [1, 0.82, 0.4, 1], "maxParticles": 900,
                      "randomSeed": 5},
                  {"rateOverTime": 80, "bursts": [{"time": 0, "count": 160}]},
                  {"shapeType": 2, "boxSize": [w * 1.1, h * 1.1, 0.1]},
                  noise={"enabled": True, "strength": 0.3, "frequency": 0.8,
                         "scrollSpeed": 0.2},
                  size_curve=[[0, 0.3], [0.15, 1], [0.8, 0.8], [1, 0]],
                  colours=[[1, 1, 1, 1], [1, 0.6, 0.2, 0.2]], sorting=3),
        t.add_in("SynchronizeParticle", {"beatSimulation": 15, "restSimulation": 1}, user=True),
        t.sync("SynchronizeParticleNoice", {"beatNoice": 15, "restNoice": 0.3,
                                            "_beatNoice": [15, 15, 15],
                                            "_restNoice": [0.3, 0.3, 0.3]}, user=True),
        t.add_in("SynchronizeParticleSize", {"beatSize": 2.0, "restSize": 1, "_SelectAxis": 3},
                 user=True)],
        position=[0, 0, 0], rotation=[0, 0, 180])
    bokeh = t.obj("Bokeh", [
        particles(t, {"duration": 10, "loop": True, "startLifetime": 9, "startSpeed": 0.08,
                      "startSize": 0.9, "startColor": [1, 0.8, 0.5, 0.32], "maxParticles": 40,
                      "randomSeed": 9},
                  {"rateOverTime": 3.5}, {"shapeType": 2, "boxSize": [w, h, 0.1]},
                  colours=[[1, 1, 1, 1], [1, 1, 1, 0]], material="BokehAdditive", sorting=0),
        t.add_in("SynchronizeColor", {"beatColors": [[1, 0.85, 0.5, 1], [1, 0.6, 0.3, 1]],
                                      "restColor": [0.7, 0.45, 0.2, 1]}, user=False)])
    # Bokeh is there from the first frame, not only after the first seconds.
    bokeh["components"][0]["fields"]["emission"]["bursts"] = [{"time": 0, "count": 18}]
    star = t.obj("Star", [
        sprite_renderer(t, "Spark", [1, 0.9, 0.6, 1], 4),
        t.sync("SynchronizeScale", {"beatScale": [2.2, 2.2, 1], "restScale": [1.3, 1.3, 1]},
               user=False),
        t.sync("SynchronizeRotation", {"beatSpeed": 200, "restSpeed": 12, "ClockWise": True},
               user=True),
        t.sync("SynchronizeVibration", {"beatVibration": 0.05, "restVibration": 0}, user=True)],
        position=[w * 0.3, h * 0.5 - 1.3, 0], scale=[1.3, 1.3, 1])
    sparkle = t.obj("Sparkle", [
        particles(t, {"duration": 4, "loop": True, "startLifetime": 1.2, "startSpeed": 0.6,
                      "startSize": 0.12, "startColor": [1, 0.95, 0.75, 1], "maxParticles": 200,
                      "randomSeed": 3},
                  {"rateOverTime": 25}, {"shapeType": 1, "radius": 0.3},
                  size_curve=[[0, 1], [1, 0]], material="SparkAdditive", sorting=5),
        t.add_in("SynchronizeParticleNoice", {"beatNoice": 6, "restNoice": 0,
                                              "_beatNoice": [6, 6, 6], "_restNoice": [0, 0, 0]},
                 user=False),
        t.add_in("SynchronizePosition", {"beatPos": h * 0.5 - 1.0, "restPos": h * 0.5 - 1.3},
                 user=True)],
        position=[w * 0.3, h * 0.5 - 1.3, 0])
    sparkle["components"][0]["fields"]["noise"] = {"enabled": True, "strength": 0,
                                                  "frequency": 1.2}
    glow = t.obj("Glow", [
        t.component("Light2D", {"color": [1, 0.75, 0.4, 1], "intensity": 0.1,
                                "pointOuterRadius": 3.5}),
        t.sync("SynchronizeLight", {"beatIntensity": 0.4, "restIntensity": 0.1}, user=True),
        t.component("LensFlare", {"brightness": 0, "color": [1, 0.85, 0.55, 1]}),
        t.add_in("SynchronizeFlare", {"beatBrightness": 1.8, "restBrightness": 0.2}, user=True)],
        position=[w * 0.3, h * 0.5 - 1.3, -0.1])
    frame = t.obj("Frame", [t.sync("SynchronizeScale", {"beatScale": [1.03, 1.03, 1],
                                                        "restScale": [1, 1, 1]}, user=True)],
                  children=[text_canvas(t, width, height, labels)])
    return t.obj(name, children=[bokeh, dust, glow, star, sparkle, frame], position=OFFSET,
                 active=name == "_720X1280")


def make_template(name, build):
    t = BeatTemplate()
    texts = [[], []]  # plain labels of each slot
    rich = [[], []]  # rich-text labels of each slot
    variants = [build(t, variant, width, height, texts, rich)
                for variant, width, height in VARIANTS]
    camera = t.component("Camera", {"clearFlags": 1, "backgroundColor": [0, 0, 0, 0],
                                    "orthographicSize": 5, "depth": 1})
    eye = t.obj("TemplateCamera", [camera],
                position=[OFFSET[0], OFFSET[1], OFFSET[2] - 10])
    placeholders = {"NeonPulse": ["NEON NIGHTS", "feel the beat"],
                    "GoldenDust": ["Golden Moments", "with love"]}[name]
    t.data["fields"] = {
        "_SynchronizablePlugins": t.user_lists,
        "_720X1280": ref(variants[0]),
        "_720X900": ref(variants[1]),
        "_720X720": ref(variants[2]),
        "_Cameras": [ref(camera)],
        "AllUsedSynchronizablePlugins": t.all_lists,
        "EditableText": [{"_PlaceHolder": placeholders[i], "_Text": texts[i],
                          "_TextMeshPro": rich[i]} for i in range(2)],
    }
    analyser = t.component("Cadrel.AddInSpectrolizer", {"speed": ANALYSER_SPEED})
    root = t.obj(name, [t.data, analyser], children=[eye] + variants)
    return {"objects": [root]}


def main():
    os.makedirs(os.path.join(OUT, "pictures"), exist_ok=True)
    drawn = {
        "ring.png": (128, 128, pictures.ring(128, 0.8, 0.05)),
        "glow.png": (64, 64, pictures.soft_dot(64, 2.5)),
        "spark.png": (128, 128, pictures.spark(128)),
        "white.png": (4, 4, lambda x, y: (1, 1, 1, 1)),
        "bokeh.png": (64, 64, pictures.bokeh(64)),
    }
    for file, (width, height, pixel) in drawn.items():
        pictures.write_png(os.path.join(OUT, "pictures", file), width, height, pixel)
    templates = {"NeonPulse": make_template("NeonPulse", neon_variant),
                 "GoldenDust": make_template("GoldenDust", golden_variant)}
    for name, data in templates.items():
        write_json(os.path.join(OUT, "templates", name + ".json"), data)
    manifest = {
        "format": 1,
        "templates": {name: {"file": "templates/%s.json" % name} for name in templates},
        "sprites": {
            "Ring": {"file": "pictures/ring.png", "pixels_per_unit": 128},
            "Glow": {"file": "pictures/glow.png", "pixels_per_unit": 64},
            "Spark": {"file": "pictures/spark.png", "pixels_per_unit": 128},
            "White": {"file": "pictures/white.png", "pixels_per_unit": 4},
        },
        "audio": {name: {"file": "songs/%s.mp3" % name} for name in templates},
        "textures": {"Spark": {"file": "pictures/spark.png"},
                     "Bokeh": {"file": "pictures/bokeh.png"}},
        "materials": {
            "ParticleAdditive": {"shader": "Particles/Additive",
                                 "colors": {"_TintColor": [1, 1, 1, 1]}},
            "SparkAdditive": {"shader": "Particles/Additive",
                              "colors": {"_TintColor": [1, 1, 1, 1]}, "texture": "Spark"},
            "BokehAdditive": {"shader": "Particles/Additive",
                              "colors": {"_TintColor": [1, 0.8, 0.5, 1]}, "texture": "Bokeh"},
            "SpriteAdditive": {"shader": "Sprites/Additive", "colors": {"_Color": [1, 1, 1, 1]}},
            "SpriteAlpha": {"shader": "Sprites/Default", "colors": {"_Color": [1, 1, 1, 1]}},
            "ParticleAlpha": {"shader": "Particles/Alpha Blended",
                              "colors": {"_TintColor": [1, 1, 1, 1]}, "texture": "Spark"},
        },
    }
    write_json(os.path.join(OUT, "archive.json"), manifest)


if __name__ == "__main__":
    main()
