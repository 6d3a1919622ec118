#!/usr/bin/env python3
"""Writes the archive folder content/archives/catalogue/: the off-screen stage of a live picture
(LivePreviewContainer) and the catalogue buttons (ThemeContainer_Portrait, _InstaPortrait,
_Square for filters and transitions, ThemeContainer_Video for video effects), with the frame
sprites that mark a chosen button; and the preview's own controls: the favourite button's two
hearts (outline: not a favourite, filled: a favourite) and the setting panel's slide in and out.

Run it after changing the catalogue; its output is committed:
    python3 content/generator/make_catalogue.py
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pictures  # noqa: E402
from tree import Tree, box, ref, stretch, write_json  # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "archives", "catalogue")

STAGE_LAYER = 5          # the stage camera sees only this layer
STRIP_BACK = (0.09, 0.09, 0.12, 1)   # the colour behind the buttons (the panels' back)
TEXT = (0.93, 0.93, 0.96, 1)
BADGE = (0.94, 0.27, 0.38, 1)

# Button pictures (canvas units): the live picture of each aspect ratio, and the thumbnail.
BUTTONS = [("ThemeContainer_Portrait", 144, 256, "RawImage"),
           ("ThemeContainer_InstaPortrait", 144, 180, "RawImage"),
           ("ThemeContainer_Square", 144, 144, "RawImage"),
           ("ThemeContainer_Video", 144, 144, "Image")]
PICTURE_TOP = 6     # from the button's top to its picture
NAME_HEIGHT = 34
BORDER_MARGIN = 3   # the frame stands this far out of the picture


def rounded_inside(x, y, width, height, radius):
    """Signed distance of a pixel centre to a rounded rectangle's edge (negative inside)."""
    px, py = x + 0.5, y + 0.5
    qx = abs(px - width / 2) - (width / 2 - radius)
    qy = abs(py - height / 2) - (height / 2 - radius)
    outside = math.hypot(max(qx, 0), max(qy, 0))
    return outside + min(max(qx, qy), 0) - radius


def corners(width, height, radius, colour):
    """The back colour outside a rounded rectangle, clear inside: rounds a picture under it."""
    def pixel(x, y):
        coverage = min(1.0, max(0.0, rounded_inside(x, y, width, height, radius) + 0.5))
        return (colour[0], colour[1], colour[2], coverage)
    return pixel


def outline(width, height, radius, thickness, colour):
    """A rounded frame of the given thickness, clear elsewhere."""
    def pixel(x, y):
        d = rounded_inside(x, y, width, height, radius)
        coverage = min(1.0, max(0.0, 0.5 - abs(d + thickness / 2) + thickness / 2))
        return (colour[0], colour[1], colour[2], colour[3] * coverage)
    return pixel


def pill(width, height, colour):
    def pixel(x, y):
        coverage = min(1.0, max(0.0, 0.5 - rounded_inside(x, y, width, height, height / 2)))
        return (colour[0], colour[1], colour[2], coverage)
    return pixel


HEART = (0.96, 0.33, 0.47, 1)
BUTTON_BACK = (0.09, 0.09, 0.12, 0.6)
FAVOURITE_SIZE = 96
# The setting panel's height (canvas units from the screen centre) out of sight and in view.
SETTING_PANEL_CLOSED_Y = -720
SETTING_PANEL_OPEN_Y = -440
SETTING_PANEL_SLIDE = 0.25  # seconds


def in_heart(u, v):
    """Inside the heart curve (x^2 + y^2 - 1)^3 - x^2 y^3 <= 0, y up, about 2.3 units wide."""
    q = u * u + v * v - 1
    return q * q * q - u * u * v * v * v <= 0


def heart(size, filled):
    """A heart on a round dark back: filled in the heart colour, or as a white outline. Four by
    four samples a pixel smooth the edges."""
    def coverage(x, y, scale):
        hits = 0
        for i in range(4):
            for j in range(4):
                u = ((x + (i + 0.5) / 4) / size - 0.5) * 2 * scale
                v = (0.5 - (y + (j + 0.5) / 4) / size) * 2 * scale + 0.12 * scale
                hits += in_heart(u, v)
        return hits / 16

    def pixel(x, y):
        back = max(0.0, min(1.0, (1 - pictures.centred(x, y, size)) * size / 2))
        outer = coverage(x, y, 1.75)
        mark = outer if filled else outer - coverage(x, y, 2.15)
        colour = HEART if filled else (1, 1, 1, 1)
        alpha = mark + BUTTON_BACK[3] * back * (1 - mark)
        if alpha <= 0:
            return (0, 0, 0, 0)
        mix = mark / alpha
        return tuple(colour[c] * mix + BUTTON_BACK[c] * (1 - mix) for c in range(3)) + (alpha,)
    return pixel


def slide_clip(start_y, end_y, length):
    """Moves the animated object's own rectangle from one height to another."""
    return {"length": length, "loop": False, "curves": [
        {"path": "", "property": "anchored_position.y", "mode": "smooth",
         "keys": [[0, start_y], [length, end_y]]}]}


def stage():
    """Child 0 the camera, child 1 the canvas (scaled to the 9:16 layout), its child 0 the
    rectangle that holds the live copy. Stages sit far from the preview on a layer of their own."""
    t = Tree()
    camera = t.component("Camera", {"orthographic": True, "orthographicSize": 6.4,
                                    "cullingMask": 1 << STAGE_LAYER, "depth": -5,
                                    "backgroundColor": [0, 0, 0, 1]})
    camera_object = t.obj("StageCamera", [camera], position=(0, 0, -10), layer=STAGE_LAYER)
    rect = t.obj("LiveRect", rect=box(0, 0, 720, 1280), layer=STAGE_LAYER)
    canvas = t.obj("StageCanvas", [
        t.component("Canvas", {"renderMode": 1, "worldCamera": ref(camera)}),
        t.component("CanvasScaler", {"uiScaleMode": 1, "referenceResolution": [720, 1280],
                                     "matchWidthOrHeight": 0}),
    ], [rect], layer=STAGE_LAYER)
    root = t.obj("LivePreviewContainer", children=[camera_object, canvas], layer=STAGE_LAYER)
    return {"objects": [root]}


def button(name, width, height, picture_kind):
    """Child 0 the picture (its child 0, then that one's child 0, shows the live picture or the
    thumbnail; its child 2 is the select control), child 1 the name (two levels down, the
    text), child 2 the frame that marks the chosen button, child 3 the new-item badge."""
    t = Tree()
    total_width = width + 2 * (BORDER_MARGIN + 3)
    total_height = height + PICTURE_TOP + NAME_HEIGHT + 14
    picture_y = total_height / 2 - PICTURE_TOP - height / 2
    name_y = picture_y - height / 2 - 4 - NAME_HEIGHT / 2
    shown_fields = {"color": [1, 1, 1, 1]}
    if picture_kind == "Image":
        shown_fields["preserveAspect"] = False
    live = t.obj("Live", [t.component(picture_kind, shown_fields)], rect=stretch())
    mask = t.obj("Mask", [t.component("Image", {"color": [0, 0, 0, 1]})], [live], rect=stretch())
    rounding = t.obj("Corners", [t.component("Image", {
        "sprite": {"$asset": "sprite/Corners_" + name.split("_")[1]}})], rect=stretch())
    select = t.obj("Select", [t.component("Button")], rect=stretch(), active=False)
    picture = t.obj("Picture", children=[mask, rounding, select],
                    rect=box(0, picture_y, width, height))
    label = t.obj("Label", [t.component("Text", {
        "text": "", "fontSize": 26, "color": list(TEXT), "alignment": 4, "wrap": False})],
        rect=stretch())
    name_back = t.obj("NameBack", children=[label], rect=stretch())
    name_object = t.obj("Name", children=[name_back], rect=box(0, name_y, total_width,
                                                                NAME_HEIGHT))
    # The frame and the badge lie over the picture and let the pointer through to its control.
    border = t.obj("Border", [t.component("Image", {
        "sprite": {"$asset": "sprite/BorderUnselected"}, "raycastTarget": False})],
        rect=box(0, picture_y, width + 2 * BORDER_MARGIN, height + 2 * BORDER_MARGIN))
    badge_text = t.obj("Text", [t.component("RichText", {
        "text": "<b>NEW</b>", "fontSize": 15, "color": [1, 1, 1, 1], "alignment": 4,
        "wrap": False, "raycastTarget": False})], rect=stretch())
    badge = t.obj("New", [t.component("Image", {"sprite": {"$asset": "sprite/Badge"},
                                                 "raycastTarget": False})],
                  [badge_text], active=False,
                  rect=box(width / 2 - 31, picture_y + height / 2 - 18, 52, 22))
    root = t.obj(name, children=[picture, name_object, border, badge],
                 rect=box(0, 0, total_width, total_height))
    return {"objects": [root]}


def media_player():
    """The user video's player: it opens a file, starts it and keeps the video's own sound off."""
    return {"objects": [{"name": "MediaPlayer", "components": [
        {"type": "VideoPlayer", "fields": {"autoStart": True, "mute": True}}]}]}


def main():
    os.makedirs(os.path.join(OUT, "pictures"), exist_ok=True)
    sprites = {}

    def sprite(sprite_name, file_name, width, height, pixel):
        pictures.write_png(os.path.join(OUT, "pictures", file_name), width, height, pixel)
        sprites[sprite_name] = {"file": "pictures/" + file_name, "pivot": [0.5, 0.5],
                                "pixels_per_unit": 100}

    templates = {"LivePreviewContainer": {"file": "templates/LivePreviewContainer.json"}}
    write_json(os.path.join(OUT, "templates", "LivePreviewContainer.json"), stage())
    # The video background makes one player object from this for each video it opens.
    templates["MediaPlayer"] = {"file": "templates/MediaPlayer.json"}
    write_json(os.path.join(OUT, "templates", "MediaPlayer.json"), media_player())
    for name, width, height, kind in BUTTONS:
        templates[name] = {"file": "templates/" + name + ".json"}
        write_json(os.path.join(OUT, "templates", name + ".json"), button(name, width, height,
                                                                           kind))
        variant = name.split("_")[1]
        sprite("Corners_" + variant, "corners_" + variant.lower() + ".png", width, height,
               corners(width, height, 12, STRIP_BACK))
    # The frames are drawn at the portrait's proportions and stretch a little on the others.
    frame_width, frame_height = 144 + 2 * BORDER_MARGIN, 256 + 2 * BORDER_MARGIN
    sprite("BorderUnselected", "border_unselected.png", frame_width, frame_height,
           outline(frame_width, frame_height, 14, 1.5, (1, 1, 1, 0.28)))
    sprite("BorderSelected", "border_selected.png", frame_width, frame_height,
           outline(frame_width, frame_height, 14, 4, (1.0, 0.76, 0.22, 1)))
    sprite("Badge", "badge.png", 84, 36, pill(84, 36, BADGE))
    sprite("FavouriteOff", "favourite_off.png", FAVOURITE_SIZE, FAVOURITE_SIZE,
           heart(FAVOURITE_SIZE, False))
    sprite("FavouriteOn", "favourite_on.png", FAVOURITE_SIZE, FAVOURITE_SIZE,
           heart(FAVOURITE_SIZE, True))
    # States "0" (slide out) and "1" (slide in); the panel rests out of sight at the start.
    clips = {
        "SettingPanelClosed": slide_clip(SETTING_PANEL_CLOSED_Y, SETTING_PANEL_CLOSED_Y, 0.01),
        "SettingPanelClose": slide_clip(SETTING_PANEL_OPEN_Y, SETTING_PANEL_CLOSED_Y,
                                        SETTING_PANEL_SLIDE),
        "SettingPanelOpen": slide_clip(SETTING_PANEL_CLOSED_Y, SETTING_PANEL_OPEN_Y,
                                       SETTING_PANEL_SLIDE),
    }
    controllers = {"SettingPanel": {"states": [
        {"name": "Closed", "clip": "SettingPanelClosed"},
        {"name": "0", "clip": "SettingPanelClose"},
        {"name": "1", "clip": "SettingPanelOpen"}], "default": "Closed"}}
    write_json(os.path.join(OUT, "archive.json"),
               {"format": 1, "templates": templates, "sprites": sprites, "clips": clips,
                "controllers": controllers})


if __name__ == "__main__":
    main()
