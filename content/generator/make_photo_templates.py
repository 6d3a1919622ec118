#!/usr/bin/env python3
"""Writes the archive folder content/archives/photo_templates/: the filter templates (one photo),
the transition templates (several photos), the video effects and their thumbnails.

Run it after changing the templates; its output is committed:
    python3 content/generator/make_photo_templates.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pictures  # noqa: E402
from tree import Tree, asset, box, ref, refs, stretch, write_json  # noqa: E402

# The archive folder; a test writes a second copy elsewhere and compares.
OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "archives", "photo_templates")

VARIANTS = [("Portrait", 720, 1280), ("InstaPortrait", 720, 900), ("Square", 720, 720)]
PHOTO_LISTS = ["_ParticleLists", "_ParticleNoiseList", "_SynchronizeColor", "_SynchronizeImageFill",
               "_SynchronizeLight", "_SynchronizeScales", "_SynchronizeVibration",
               "_SynchroniseFlare", "_SynchronizeUiEffectToneMode", "_SynchronizeRotation",
               "_SynchronizePosition", "_SynchronizeParticleSize", "_SynchronizeUIGradient"]

# The list of the photo templates each synchronizer type belongs in.
LIST_OF = {
    "AudioSynchronizer.SynchronizeParticle": "_ParticleLists",
    "AudioSynchronizer.SynchronizeParticleNoice": "_ParticleNoiseList",
    "AudioSynchronizer.SynchronizeColor": "_SynchronizeColor",
    "AudioSynchronizer.SynchronizeImageFill": "_SynchronizeImageFill",
    "AudioSynchronizer.SynchronizeLight": "_SynchronizeLight",
    "AudioSynchronizer.SynchronizeScale": "_SynchronizeScales",
    "AudioSynchronizer.SynchronizeVibration": "_SynchronizeVibration",
    "AudioSynchronizer.SynchronizeFlare": "_SynchroniseFlare",
    "AudioSynchronizer.SynchronizeUiEffectToneMode": "_SynchronizeUiEffectToneMode",
    "AudioSynchronizer.SynchronizeRotation": "_SynchronizeRotation",
    "AudioSynchronizer.SynchronizePosition": "_SynchronizePosition",
    "AudioSynchronizer.SynchronizeParticleSize": "_SynchronizeParticleSize",
    "AudioSynchronizer.SynchronizeUIGradient": "_SynchronizeUIGradient",
}


class PhotoTemplate(Tree):
    """A tree that collects its synchronizers into the photo-template lists."""

    def __init__(self):
        super().__init__()
        self.lists = {name: [] for name in PHOTO_LISTS}

    def sync(self, type_name, fields, user=True):
        fields = dict(fields)
        fields["_IsAffectedToUserSetting"] = user
        made = self.component("AudioSynchronizer." + type_name, fields)
        self.lists[LIST_OF[made["type"]]].append(ref(made))
        return made


def image(tree, colour=(1, 1, 1, 1), sprite=None, material=None, **extra):
    fields = {"color": list(colour)}
    if sprite:
        fields["sprite"] = asset("sprite", sprite)
    if material:
        fields["material"] = asset("material", material)
    fields.update(extra)
    return tree.component("Image", fields)


# Image.fitting: a photo fills its slot at its own proportions, centred, the overhang cropped.
FILL_AND_CROP = 2


def photo_slot(tree, colour=(1, 1, 1, 1), **extra):
    """A picture slot for the user's photo."""
    return image(tree, colour, fitting=FILL_AND_CROP, **extra)


def start_clip(length, variant_curves):
    """A clip for the animator state "0": the same curves on each variant's objects."""
    curves = []
    for variant, _, _ in VARIANTS:
        for path, prop, keys in variant_curves:
            curves.append({"path": variant + ("/" + path if path else ""), "property": prop,
                           "mode": "smooth", "keys": keys})
    return {"length": length, "loop": False, "curves": curves}


# ---- filters -------------------------------------------------------------------------------

def filter_soft(t, variant, width, height):
    """A dreamy look: the photo, a soft bloom copy of it, a pastel wash and a light vignette."""
    photo = photo_slot(t)
    tone = t.component("UIToneEffect", {"toneMode": 2, "toneLevel": 0.08})
    bloom = photo_slot(t, (1, 0.92, 0.95, 0.22), material="Additive")
    wash = image(t, (1, 0.75, 0.85, 0.12))
    groups = [[photo, bloom]]
    children = [
        t.obj("Photo", [photo, tone, t.sync("SynchronizeUiEffectToneMode",
                                             {"BeatAmount": 0.35, "RestAmount": 0.08}, user=True)],
              rect=stretch()),
        t.obj("Bloom", [bloom, t.sync("SynchronizeScale",
                                      {"beatScale": [1.03, 1.03, 1], "restScale": [1.005, 1.005, 1]})],
              rect=stretch()),
        t.obj("Wash", [wash, t.sync("SynchronizeColor", {
            "beatColors": [[1, 0.7, 0.85, 0.28], [0.85, 0.75, 1, 0.28], [1, 0.85, 0.7, 0.28]],
            "restColor": [1, 0.75, 0.85, 0.1]})], rect=stretch()),
        t.obj("Vignette", [image(t, (1, 1, 1, 0.55), sprite="Vignette")], rect=stretch()),
    ]
    return groups, children


def filter_neon(t, variant, width, height):
    """Club light: a cool-toned photo, cyan and magenta echoes, a spinning gradient and a frame."""
    photo = photo_slot(t)
    echo_left = photo_slot(t, (0.1, 0.95, 1, 0.2), material="Additive")
    echo_right = photo_slot(t, (1, 0.15, 0.85, 0.2), material="Additive")
    groups = [[photo], [echo_left, echo_right]]
    gradient = t.component("UIGradient", {"color1": [0.1, 0.9, 1, 1], "color2": [1, 0.1, 0.8, 1],
                                          "offset": 0, "rotation": 0})
    frame = image(t, (0.2, 1, 0.95, 0.9), sprite="Frame" + variant, type=3, fillMethod=4, fillOrigin=2,
                  fillAmount=0.3)
    children = [
        t.obj("Photo", [photo, t.component("UIToneEffect", {"toneMode": 0, "toneLevel": 0})],
              rect=stretch()),
        t.obj("EchoLeft", [echo_left, t.sync("SynchronizeScale", {
            "beatScale": [1.08, 1.08, 1], "restScale": [1, 1, 1]})],
              rect={**stretch(), "anchored_position": [-14, 0]}),
        t.obj("EchoRight", [echo_right, t.sync("SynchronizeColor", {
            "beatColors": [[1, 0.15, 0.85, 0.4], [0.2, 0.4, 1, 0.4], [0.1, 1, 0.7, 0.4]],
            "restColor": [1, 0.15, 0.85, 0.2]})],
              rect={**stretch(), "anchored_position": [14, 0]}),
        t.obj("Tint", [image(t, (1, 1, 1, 0.14), material="Additive"), gradient,
                       t.sync("SynchronizeUIGradient", {
                           "IsSynchronizeOffset": True, "IsSynchronizeRotation": True,
                           "beatOffset": 0.35, "restOffset": -0.2, "Type": 0,
                           "beatRotation": 240, "restRotation": 30})], rect=stretch()),
        t.obj("Scanlines", [image(t, (0.6, 1, 1, 0.12), sprite="Scanlines")], rect=stretch()),
        t.obj("Ring", [image(t, (1, 0.2, 0.9, 0.5), sprite="Ring", material="Additive"),
                       t.sync("SynchronizeRotation", {"beatSpeed": 420, "restSpeed": 25,
                                                      "ClockWise": True})],
              rect=box(0, 0, width * 0.9, width * 0.9)),
        t.obj("Frame", [frame, t.sync("SynchronizeImageFill", {"BeatAmount": 1, "RestAmount": 0.25})],
              rect=stretch()),
        t.obj("Vignette", [image(t, (1, 1, 1, 0.8), sprite="Vignette")], rect=stretch()),
    ]
    return groups, children


def filter_light(t, variant, width, height):
    """Golden hour: a warm photo, a light leak that flares on the beats and a lit glow."""
    photo = photo_slot(t)
    glow_copy = photo_slot(t, (1, 0.85, 0.6, 0.25), material="Additive")
    groups = [[photo, glow_copy]]
    children = [
        t.obj("Photo", [photo, t.component("UIToneEffect", {"toneMode": 2, "toneLevel": 0.22})],
              rect=stretch()),
        t.obj("Glow", [glow_copy, t.sync("SynchronizeScale", {
            "beatScale": [1.04, 1.04, 1], "restScale": [1, 1, 1]}, user=False)], rect=stretch()),
        t.obj("Leak", [image(t, (1, 0.8, 0.5, 0.45), sprite="LightLeak", material="Additive"),
                       t.sync("SynchronizeColor", {
                           "beatColors": [[1, 0.85, 0.55, 1], [1, 0.7, 0.4, 1], [1, 0.95, 0.75, 1]],
                           "restColor": [1, 0.8, 0.5, 0.4]})], rect=stretch()),
        t.obj("Sun", [image(t, (1, 0.9, 0.7, 0.6), sprite="Glow", material="Additive"),
                      t.component("Light2D", {"color": [1, 0.85, 0.6, 1], "intensity": 0.4,
                                              "pointOuterRadius": 4}),
                      t.sync("SynchronizeLight", {"beatIntensity": 1.6, "restIntensity": 0.4}),
                      t.component("LensFlare", {"brightness": 0, "color": [1, 0.85, 0.6, 1]}),
                      t.sync("SynchronizeFlare", {"beatBrightness": 3, "restBrightness": 0}),
                      t.sync("SynchronizeScale", {"beatScale": [1.3, 1.3, 1],
                                                  "restScale": [1, 1, 1]})],
              rect=box(-width * 0.3, height * 0.36, width * 0.7, width * 0.7)),
        t.obj("Vignette", [image(t, (0.3, 0.15, 0, 0.6), sprite="Vignette")], rect=stretch()),
    ]
    return groups, children


def make_filter(name, build, assign_light):
    t = PhotoTemplate()
    filter_data = t.component("FilterData")
    animator = t.component("Animator", {"controller": asset("controller", name)})
    fields = {}
    variants = []
    for variant, width, height in VARIANTS:
        groups, children = build(t, variant, width, height)
        made = t.obj(variant, children=children, rect=stretch(), active=variant == "Portrait")
        variants.append(made)
        fields["_ImageLists_" + variant] = [{"_Images": refs(group)} for group in groups]
        fields[variant] = ref(made)
    layer = image(t, (1, 1, 1, 0))
    layer_object = t.obj("Layer", [layer], rect=stretch())
    fields["_MyAnimator"] = ref(animator)
    fields["_Layer"] = ref(layer)
    fields.update(t.lists)
    fields["AssignLight"] = assign_light
    ordered = {key: fields[key] for key in
               ["_ImageLists_Portrait", "Portrait", "_ImageLists_InstaPortrait", "InstaPortrait",
                "_ImageLists_Square", "Square", "_MyAnimator", "_Layer"] + PHOTO_LISTS +
               ["AssignLight"]}
    filter_data["fields"] = ordered
    root = t.obj(name, [filter_data, animator], children=variants + [layer_object], rect=stretch())
    return {"objects": [root]}


# ---- transitions ---------------------------------------------------------------------------

PHOTOS = 6


def transition_clip(kind, k, width):
    """State "Image<k>": photo k arrives over photo k - 1; the others are hidden."""
    curves = []
    length = 0.4
    for j in range(PHOTOS):
        path = "Photo%d" % j
        shown = 1 if j in (k, k - 1) else 0
        curves.append({"path": path, "property": "active", "mode": "constant",
                       "keys": [[0, shown]]})
        if j == k:
            if kind == "Slide":
                curves.append({"path": path, "property": "anchored_position.x", "mode": "smooth",
                               "keys": [[0, width], [length, 0]]})
            else:
                curves.append({"path": path, "property": "anchored_position.x", "mode": "constant",
                               "keys": [[0, 0]]})
            if kind == "Zoom":
                for axis in "xy":
                    curves.append({"path": path, "property": "scale." + axis, "mode": "smooth",
                                   "keys": [[0, 1.6], [length, 1]]})
            else:
                for axis in "xy":
                    curves.append({"path": path, "property": "scale." + axis, "mode": "constant",
                                   "keys": [[0, 1]]})
            alpha = [[0, 0], [length, 1]] if kind in ("Fade", "Zoom") else [[0, 1]]
            curves.append({"path": path, "property": "Image.color.a",
                           "mode": "linear" if kind == "Fade" else "smooth", "keys": alpha})
        elif j == k - 1:
            # The photo before stays opaque and whole underneath.
            curves.append({"path": path, "property": "Image.color.a", "mode": "constant",
                           "keys": [[0, 1]]})
            if kind == "Slide":
                curves.append({"path": path, "property": "anchored_position.x", "mode": "smooth",
                               "keys": [[0, 0], [length, -width * 0.35]]})
            if kind == "Zoom":
                for axis in "xy":
                    curves.append({"path": path, "property": "scale." + axis, "mode": "smooth",
                                   "keys": [[0, 1], [length, 0.85]]})
    return {"length": length, "loop": False, "curves": curves}


def transition_controller(name):
    return {"states": [{"name": "Image%d" % k, "clip": "%s_Image%d" % (name, k)}
                       for k in range(PHOTOS)],
            "default": "Image0",
            "parameters": {"Image%d" % k: False for k in range(PHOTOS - 1)},
            "transitions": [{"from": "Image%d" % k, "to": "Image%d" % (k + 1),
                             "conditions": {"Image%d" % k: True}} for k in range(PHOTOS - 1)]}


def transition_decoration(t, kind, width, height):
    if kind == "Slide":
        return [
            t.obj("Edge", [image(t, (0.4, 0.9, 1, 0.0), material="Additive"),
                           t.sync("SynchronizeColor", {
                               "beatColors": [[0.4, 0.9, 1, 0.22], [1, 0.5, 0.9, 0.22]],
                               "restColor": [0.4, 0.9, 1, 0]})], rect=stretch()),
            t.obj("Vignette", [image(t, (1, 1, 1, 0.6), sprite="Vignette")], rect=stretch()),
        ]
    if kind == "Fade":
        fill = image(t, (1, 0.95, 0.85, 0.85), sprite="White", type=3, fillMethod=0, fillOrigin=0,
                     fillAmount=0.1)
        return [
            t.obj("Wash", [image(t, (1, 0.9, 0.8, 0.05), material="Additive"),
                           t.sync("SynchronizeColor", {
                               "beatColors": [[1, 0.9, 0.75, 0.25], [1, 0.8, 0.9, 0.25]],
                               "restColor": [1, 0.9, 0.8, 0.04]})], rect=stretch()),
            t.obj("Beat", [fill, t.sync("SynchronizeImageFill", {"BeatAmount": 1, "RestAmount": 0.1})],
                  rect={"anchor_min": [0, 0], "anchor_max": [1, 0], "anchored_position": [0, 10],
                        "size_delta": [-60, 6], "pivot": [0.5, 0.5]}),
            t.obj("Vignette", [image(t, (1, 1, 1, 0.45), sprite="Vignette")], rect=stretch()),
        ]
    return [
        t.obj("Tint", [image(t, (1, 1, 1, 0.18), material="Additive"),
                       t.component("UIGradient", {"color1": [1, 0.6, 0.2, 1],
                                                  "color2": [0.3, 0.2, 1, 1]}),
                       t.sync("SynchronizeUIGradient", {
                           "IsSynchronizeRotation": True, "Type": 0, "beatRotation": 300,
                           "restRotation": 20})], rect=stretch()),
        t.obj("Burst", [image(t, (1, 1, 1, 0.5), sprite="Ring", material="Additive"),
                        t.sync("SynchronizeScale", {"beatScale": [1.5, 1.5, 1],
                                                    "restScale": [0.6, 0.6, 1]})],
              rect=box(0, 0, width * 0.8, width * 0.8)),
        t.obj("Vignette", [image(t, (1, 1, 1, 0.7), sprite="Vignette")], rect=stretch()),
    ]


def make_transition(name, kind):
    t = PhotoTemplate()
    manager = t.component("MultipleImageManager")
    fields = {}
    objects = []
    for variant, width, height in VARIANTS:
        animator = t.component("Animator", {"controller": asset("controller", name)})
        photos = [photo_slot(t, sprite="Placeholder%d" % j) for j in range(PHOTOS)]
        photo_objects = [t.obj("Photo%d" % j, [photos[j]], rect=stretch(), active=j == 0)
                         for j in range(PHOTOS)]
        scale = t.sync("SynchronizeScale", {"beatScale": [1.025, 1.025, 1], "restScale": [1, 1, 1]})
        photo_parent = t.obj("Photos", [scale], children=photo_objects, rect=stretch())
        made = t.obj(variant + "Object", [animator],
                     children=[photo_parent] + transition_decoration(t, kind, width, height),
                     rect=stretch(), active=variant == "Portrait")
        # The animator plays on the variant; its clips address Photos/PhotoN.
        objects.append(made)
        fields["_ImageData" + variant] = [{"_Image": [ref(photo)]} for photo in photos]
        fields["_Animator" + variant] = ref(animator)
        fields[variant + "Object"] = ref(made)
    ordered = {}
    for variant, _, _ in VARIANTS:
        for key in ("_ImageData" + variant, "_Animator" + variant, variant + "Object"):
            ordered[key] = fields[key]
    ordered.update(t.lists)
    manager["fields"] = ordered
    root = t.obj(name, [manager], children=objects, rect=stretch())
    return {"objects": [root]}


# ---- video effects -------------------------------------------------------------------------

VIDEO_LAYER = 8
# A video effect's camera draws over the user's video: after the scenes' video cameras (depth
# -2 in the preview, -3 in the export), before the cameras that show the video target, and
# without clearing what the video camera drew.
EFFECT_CAMERA_DEPTH = -1.5
DEPTH_ONLY = 1


def make_video_effect(name, glow):
    t = PhotoTemplate()
    view = t.obj("Effect", [
        t.component("Camera", {"cullingMask": 1 << VIDEO_LAYER, "orthographicSize": 5,
                               "depth": EFFECT_CAMERA_DEPTH, "clearFlags": DEPTH_ONLY}),
        t.component("RawImage")], layer=VIDEO_LAYER)
    children = [view]
    if glow:
        children.append(t.obj("Glow", [
            t.component("SpriteRenderer", {"sprite": asset("sprite", "Glow"),
                                           "color": [1, 0.45, 0.9, 0.5],
                                           "material": asset("material", "Additive")}),
            t.sync("SynchronizeColor", {"beatColors": [[1, 0.4, 0.9, 0.9], [0.3, 0.8, 1, 0.9]],
                                        "restColor": [1, 0.45, 0.9, 0.35]}),
            t.sync("SynchronizeScale", {"beatScale": [9, 9, 1], "restScale": [7, 7, 1]})],
            layer=VIDEO_LAYER, position=[0, 0, -1], scale=[7, 7, 1]))
        children.append(t.obj("Light", [
            t.component("Light2D", {"color": [1, 0.6, 0.9, 1], "intensity": 0.2,
                                    "pointOuterRadius": 5}),
            t.sync("SynchronizeLight", {"beatIntensity": 1.2, "restIntensity": 0.2}),
            t.component("LensFlare", {"brightness": 0, "color": [1, 0.7, 0.95, 1]}),
            t.sync("SynchronizeFlare", {"beatBrightness": 4, "restBrightness": 0})],
            layer=VIDEO_LAYER, position=[0, 2.5, -1]))
    root = t.obj(name, children=children, layer=VIDEO_LAYER)
    return {"objects": [root]}


def make_warm_video_effect(name):
    """The user's video as an old summer film: darkened corners and a warm light leaking in from
    the side, flaring on the beats."""
    t = PhotoTemplate()
    view = t.obj("Effect", [
        t.component("Camera", {"cullingMask": 1 << VIDEO_LAYER, "orthographicSize": 5,
                               "depth": EFFECT_CAMERA_DEPTH, "clearFlags": DEPTH_ONLY}),
        t.component("RawImage")], layer=VIDEO_LAYER)
    leak = t.obj("Leak", [
        t.component("SpriteRenderer", {"sprite": asset("sprite", "LightLeak"),
                                       "color": [1, 0.6, 0.25, 0.8],
                                       "material": asset("material", "Additive")}),
        t.sync("SynchronizeColor", {"beatColors": [[1, 0.6, 0.25, 1], [1, 0.4, 0.3, 1]],
                                    "restColor": [1, 0.6, 0.25, 0.7]})],
        layer=VIDEO_LAYER, position=[-1.5, 2.5, -1], scale=[9, 9, 1])
    wash = t.obj("Wash", [
        t.component("SpriteRenderer", {"sprite": asset("sprite", "White"),
                                       "color": [1, 0.5, 0.15, 0.22]})],
        layer=VIDEO_LAYER, position=[0, 0, -1], scale=[160, 270, 1])
    corners = t.obj("Corners", [
        t.component("SpriteRenderer", {"sprite": asset("sprite", "Vignette"),
                                       "color": [0.1, 0.05, 0, 0.9]})],
        layer=VIDEO_LAYER, position=[0, 0, -1], scale=[4.6, 8, 1])
    root = t.obj(name, children=[view, wash, corners, leak], layer=VIDEO_LAYER)
    return {"objects": [root]}


# ---- the archive ---------------------------------------------------------------------------

def main():
    os.makedirs(os.path.join(OUT, "pictures"), exist_ok=True)
    drawn = {
        "vignette.png": (128, 128, pictures.vignette(128)),
        "glow.png": (64, 64, pictures.soft_dot(64)),
        "ring.png": (128, 128, pictures.ring(128)),
        "frame_portrait.png": (144, 256, pictures.frame(144, 256)),
        "frame_instaportrait.png": (144, 180, pictures.frame(144, 180)),
        "frame_square.png": (144, 144, pictures.frame(144, 144)),
        "scanlines.png": (8, 8, pictures.scanlines(8)),
        "white.png": (4, 4, lambda x, y: (1, 1, 1, 1)),
        "light_leak.png": (128, 128, pictures.light_leak(128)),
        "thumb_plain.png": (96, 96, pictures.thumb(96, False)),
        "thumb_glow.png": (96, 96, pictures.thumb(96, True)),
        "thumb_warm.png": (96, 96, pictures.warm_thumb(96)),
    }
    colours = [((0.95, 0.55, 0.35), (0.45, 0.15, 0.45)), ((0.3, 0.65, 0.95), (0.1, 0.15, 0.4)),
               ((0.5, 0.85, 0.55), (0.1, 0.35, 0.3)), ((0.95, 0.8, 0.35), (0.6, 0.25, 0.1)),
               ((0.8, 0.45, 0.9), (0.25, 0.1, 0.4)), ((0.4, 0.9, 0.9), (0.1, 0.3, 0.45))]
    for j, (top, bottom) in enumerate(colours):
        drawn["placeholder_%d.png" % j] = (90, 160, pictures.placeholder(90, 160, top, bottom, j))
    for file, (width, height, pixel) in drawn.items():
        pictures.write_png(os.path.join(OUT, "pictures", file), width, height, pixel)

    templates = {
        "FilterSoft": make_filter("FilterSoft", filter_soft, False),
        "FilterNeon": make_filter("FilterNeon", filter_neon, False),
        "FilterLight": make_filter("FilterLight", filter_light, True),
        "TransitionSlide": make_transition("TransitionSlide", "Slide"),
        "TransitionFade": make_transition("TransitionFade", "Fade"),
        "TransitionZoom": make_transition("TransitionZoom", "Zoom"),
        "VideoEffectPlain": make_video_effect("VideoEffectPlain", False),
        "VideoEffectGlow": make_video_effect("VideoEffectGlow", True),
        "VideoEffectWarm": make_warm_video_effect("VideoEffectWarm"),
    }
    for name, data in templates.items():
        write_json(os.path.join(OUT, "templates", name + ".json"), data)

    def sprite(file, width, height, ppu=100):
        return {"file": "pictures/" + file, "rect": [0, 0, width, height], "pivot": [0.5, 0.5],
                "pixels_per_unit": ppu}

    sprites = {
        "Vignette": sprite("vignette.png", 128, 128),
        "Glow": sprite("glow.png", 64, 64, 64),
        "Ring": sprite("ring.png", 128, 128),
        "FramePortrait": sprite("frame_portrait.png", 144, 256),
        "FrameInstaPortrait": sprite("frame_instaportrait.png", 144, 180),
        "FrameSquare": sprite("frame_square.png", 144, 144),
        "Scanlines": sprite("scanlines.png", 8, 8),
        "White": sprite("white.png", 4, 4),
        "LightLeak": sprite("light_leak.png", 128, 128),
        "ThumbPlain": sprite("thumb_plain.png", 96, 96),
        "ThumbGlow": sprite("thumb_glow.png", 96, 96),
        "ThumbWarm": sprite("thumb_warm.png", 96, 96),
    }
    for j in range(PHOTOS):
        sprites["Placeholder%d" % j] = sprite("placeholder_%d.png" % j, 90, 160)

    clips = {}
    controllers = {}
    clips["FilterSoft_Start"] = start_clip(1.2, [("Photo", "scale.x", [[0, 1.08], [1.2, 1]]),
                                                 ("Photo", "scale.y", [[0, 1.08], [1.2, 1]]),
                                                 ("Photo", "Image.color.a", [[0, 0], [0.6, 1]])])
    clips["FilterNeon_Start"] = start_clip(0.8, [("Photo", "Image.color.a", [[0, 0], [0.3, 1]]),
                                                 ("Frame", "Image.fillAmount", [[0, 0], [0.8, 1]])])
    clips["FilterLight_Start"] = start_clip(1.5, [("Leak", "Image.color.a", [[0, 0], [1.5, 0.45]]),
                                                  ("Photo", "Image.color.a", [[0, 0], [0.5, 1]])])
    for name in ("FilterSoft", "FilterNeon", "FilterLight"):
        controllers[name] = {"states": [{"name": "0", "clip": name + "_Start"}], "default": "0"}
    for name, kind in (("TransitionSlide", "Slide"), ("TransitionFade", "Fade"),
                       ("TransitionZoom", "Zoom")):
        for k in range(PHOTOS):
            clip = transition_clip(kind, k, 720)
            for curve in clip["curves"]:
                curve["path"] = "Photos/" + curve["path"]
            clips["%s_Image%d" % (name, k)] = clip
        controllers[name] = transition_controller(name)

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
