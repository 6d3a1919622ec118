#!/usr/bin/env python3
"""Writes the archive folder content/archives/slideshow_themes/: photo-slideshow themes.

Movie themes (portrait) cycle the photos through their animated slots round after round:
  BirthdayWishes  a birthday card: name, day and month texts, one photo after another;
  MemoriesMosaic  a collage that repeats photos until its five slots are full;
  TravelJournal   a travel diary whose photos stay 2 s and 3 s in turn.
Story themes hold six variants (square, portrait, landscape; white, then black) and show one:
  StoryPolaroid   four polaroid cards, with black variants;
  StoryFilmStrip  three frames of a film strip, white only (no black toggle).
Every theme carries an analyser and synchronizers that pulse on the song's bass beats.

Run it after changing the themes; its output is committed:
    python3 content/generator/make_slideshow_themes.py
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pictures  # noqa: E402
from tree import ANALYSER_SPEED, Tree, asset, box, ref, refs, stretch, write_json  # noqa: E402

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "archives", "slideshow_themes")

FILL_AND_CROP = 2
ALIGN_CENTRE = 4

# A theme's canvas units: 540 x 960 portrait, 720 x 720 square, 960 x 540 landscape.
ASPECTS = {"Square": (720, 720), "Portrait": (540, 960), "Landscape": (960, 540)}


class Theme(Tree):
    """A theme tree that also collects its synchronizers for ThemeData."""

    def __init__(self):
        super().__init__()
        self.scales = []
        self.colours = []

    def pulse(self, beat, rest=1.0):
        made = self.component("AudioSynchronizer.SynchronizeScale", {
            "beatScale": [beat, beat, 1], "restScale": [rest, rest, 1],
            "_IsAffectedToUserSetting": True})
        self.scales.append(ref(made))
        return made

    def flash(self, colours, rest):
        made = self.component("AudioSynchronizer.SynchronizeColor", {
            "beatColors": [list(c) for c in colours], "restColor": list(rest),
            "_IsAffectedToUserSetting": True})
        self.colours.append(ref(made))
        return made

    def theme_data(self, animator, layer=None, image_lists=()):
        fields = {"_ImageLists": [{"_Images": refs(images)} for images in image_lists],
                  "_SynchronizeColor": self.colours, "_SynchronizeScales": self.scales}
        if animator is not None:
            fields["_MyAnimator"] = ref(animator)
        if layer is not None:
            fields["_Layer"] = ref(layer)
        return self.component("TavoMusic.ThemeData", fields)


def image(t, colour=(1, 1, 1, 1), sprite=None, **extra):
    fields = {"color": list(colour)}
    if sprite:
        fields["sprite"] = asset("sprite", sprite)
    fields.update(extra)
    return t.component("Image", fields)


def photo(t):
    return image(t, (0.86, 0.86, 0.9, 1), fitting=FILL_AND_CROP)


def text(t, words, size, colour=(1, 1, 1, 1)):
    return t.component("Text", {"text": words, "fontSize": size, "color": list(colour),
                                "alignment": ALIGN_CENTRE, "wrap": False})


def curve(path, prop, keys, mode="smooth"):
    return {"path": path, "property": prop, "mode": mode, "keys": keys}


def shown(path, keys):
    return curve(path, "active", keys, "constant")


def pop_in(path, start, length=0.45, grow=1.18):
    """Arrives at `start`: from a larger, clear copy to its place."""
    return [curve(path, "scale.x", [[start, grow], [start + length, 1]]),
            curve(path, "scale.y", [[start, grow], [start + length, 1]])]


def clip(length, curves=(), events=(), loop=False):
    made = {"length": length, "loop": loop, "curves": list(curves)}
    if events:
        made["events"] = [{"time": time, "method": method} for time, method in events]
    return made


# ---- movie themes ------------------------------------------------------------------------------

def sparkles(t, count, colour, spread, sprite):
    """Soft lights scattered over the frame, swelling on the beat."""
    made = []
    for i in range(count):
        x = math.sin(i * 2.4 + 0.7) * spread[0]
        y = math.cos(i * 1.7 + 0.3) * spread[1]
        size = 46 + (i % 3) * 22
        made.append(t.obj("Light%d" % i, [image(t, colour, sprite), t.pulse(1.35 + 0.1 * (i % 2))],
                          rect=box(x, y, size, size)))
    return made


def movie_theme(name, style):
    t = Theme()
    slots = style["slots"]
    times = style["slot_times"]
    starts = [sum(times[:k]) for k in range(slots)]
    round_length = sum(times)
    intro, ending = style["intro"], style["ending"]

    background = image(t, (50 / 255, 50 / 255, 50 / 255, 1), fitting=FILL_AND_CROP)
    wash = image(t, style["wash"])
    slot_images = []
    cards = []
    for k in range(slots):
        x, y, w, h, tilt = style["layout"](k)
        slot = photo(t)
        slot_images.append(slot)
        border = style.get("border", 14)
        cards.append(t.obj("Card%d" % k, [image(t, style["card"])], rect=box(x, y, w + 2 * border,
                                                                             h + 2 * border + style.get("chin", 0)),
                           rotation=[0, 0, tilt], active=False,
                           children=[t.obj("Photo", [slot], rect=box(0, style.get("chin", 0) / 2, w, h))]))
    closing_photo = photo(t)
    closing = t.obj("Closing", [closing_photo], rect=box(0, 60, 440, 560), active=False)

    names = [text(t, words, size, colour) for words, size, colour in style["names"]]
    name_objects = [t.obj("Name%d" % i, [label], rect=box(0, y, 520, size * 1.5))
                    for i, (label, (words, size, colour), y) in
                    enumerate(zip(names, style["names"], style["name_y"]))]
    days, months, date_objects = [], [], []
    if style.get("date"):
        day = text(t, "1", 64, style["date_colour"])
        month = text(t, "January", 28, style["date_colour"])
        days.append(day)
        months.append(month)
        date_objects.append(t.obj("Date", [image(t, style["badge"], "Disc"), t.pulse(1.12)],
                                  rect=box(170, 330, 150, 150), children=[
                                      t.obj("Day", [day], rect=box(0, 18, 140, 80)),
                                      t.obj("Month", [month], rect=box(0, -38, 112, 40))]))
    title = t.obj("Title", [text(t, style["title"], 50, style["title_colour"]),
                            t.flash(style["title_beats"], style["title_colour"])],
                  rect=box(-70 if style.get("date") else 0, 375, 380 if style.get("date") else 520, 80))
    lights = t.obj("Lights", [], rect=stretch(), children=sparkles(t, 7, style["lights"], (230, 420),
                                                       style.get("light_sprite", "Bokeh")))

    animator = t.component("Animator", {"controller": asset("controller", name)})
    loop = t.component("Quillon.VideoImageLoop", {
        "VideoImg": refs(slot_images), "MainpreviewAnim": ref(animator),
        "YourName_BDay_video": refs(names), "Date_Bday_video": refs(days),
        "Month_Bday_video": refs(months), "isSpecialTheme": style["special"],
        "fadeImg": ref(closing_photo), "bgImage": ref(background),
        "anim": [asset("clip", name + "_" + c) for c in style["anim"]],
        "imgLength": style["photo_times"], "TotalTime": intro})
    children = [t.obj("Background", [background], rect=stretch()),
                t.obj("Wash", [wash], rect=stretch()), lights,
                t.obj("Cards", [], rect=stretch(), children=cards), closing,
                title] + name_objects + date_objects
    root = t.obj(name, [loop, animator, t.component("Quillon.Anim_event"),
                        t.component("Quillon.StopCapturing"),
                        t.component("Cadrel.AddInSpectrolizer", {"speed": ANALYSER_SPEED}),
                        t.theme_data(animator, image_lists=[slot_images])],
                 children=children, rect=stretch())

    card_paths = ["Cards/Card%d" % k for k in range(slots)]
    hidden_cards = [shown(p, [[0, 0]]) for p in card_paths]
    clips = {}
    clips["Begin"] = clip(0, events=[(0, "falseValue")])
    clips["Intro"] = clip(intro, [shown("Title", [[0, 1]]), shown("Closing", [[0, 0]]),
                                  curve("Title", "scale.x", [[0, 0.6], [0.6, 1]]),
                                  curve("Title", "scale.y", [[0, 0.6], [0.6, 1]]),
                                  curve("Wash", "Image.color.a", [[0, 0.9], [intro, style["wash"][3]]])]
                          + hidden_cards, events=[(intro, "DefaultImagePreview")])
    round_curves = [shown("Title", [[0, style["title_in_rounds"]]])]
    round_events = []
    for k, path in enumerate(card_paths):
        start = starts[k]
        if style["collage"]:
            keys = [[0, 1]] if k == 0 else [[0, 0], [start, 1]]
        else:
            keys = [[0, 1], [times[0], 0]] if k == 0 else [[0, 0], [start, 1], [start + times[k], 0]]
            if k == slots - 1 and k > 0:
                keys = [[0, 0], [start, 1]]
        round_curves.append(shown(path, keys))
        round_curves += pop_in(path, start)
        round_events += [(start + times[k], "CheckImageCount"), (start + times[k], "BGChange")]
    clips["Round"] = clip(round_length, round_curves, round_events, loop=True)
    outro = [shown("Title", [[0, 1]]), curve("Wash", "Image.color.a",
                                              [[0, style["wash"][3]], [ending, 0.95]])]
    last = card_paths[-1]
    finish_cards = ([shown(p, [[0, 1]]) for p in card_paths] if style["collage"]
                    else [shown(p, [[0, 1 if p == last else 0]]) for p in card_paths])
    clips["Finish"] = clip(ending, outro + finish_cards + [
        curve("Cards", "scale.x", [[0, 1], [ending, 0.82]]),
        curve("Cards", "scale.y", [[0, 1], [ending, 0.82]])], events=[(ending, "stopCaptur")])
    clips["Fade"] = clip(ending, outro + hidden_cards + [
        shown("Closing", [[0, 1]]), curve("Closing", "Image.color.a", [[0, 1], [ending, 0.15]]),
        curve("Closing", "scale.x", [[0, 1], [ending, 1.1]]),
        curve("Closing", "scale.y", [[0, 1], [ending, 1.1]])], events=[(ending, "stopCaptur")])
    controller = {
        "states": [{"name": s, "clip": name + "_" + s} for s in
                   ("Begin", "Intro", "Round", "Finish", "Fade")],
        "default": "Begin",
        "parameters": {"isLoop": False, "isFade": False, "isFinish": False},
        "transitions": [
            {"from": "Begin", "to": "Intro", "exit_time": 1},
            {"from": "Intro", "to": "Finish", "conditions": {"isFinish": True}},
            {"from": "Intro", "to": "Round", "exit_time": 1},
            {"from": "Round", "to": "Finish", "conditions": {"isFinish": True}},
            {"from": "Round", "to": "Fade", "conditions": {"isFade": True}}]}
    for c in list(clips):
        clips[name + "_" + c] = clips.pop(c)
    return {"objects": [root]}, clips, controller


def birthday_layout(k):
    return 0, 20, 400, 400, [-4, 3, -2][k % 3]


def mosaic_layout(k):
    return [(-125, 250, 220, 220, -3), (125, 250, 220, 220, 3), (0, 10, 300, 230, 0),
            (-125, -235, 220, 220, 2), (125, -235, 220, 220, -2)][k]


def journal_layout(k):
    return 0, 40, 470, 560, [2, -2, 1, -1][k]


MOVIE_THEMES = {
    "BirthdayWishes": {
        "slots": 3, "slot_times": [3, 3, 3], "photo_times": [3], "intro": 3, "ending": 3,
        "special": False, "collage": False, "anim": ["Round", "Finish", "Fade", "Begin"],
        "layout": birthday_layout, "card": (1, 0.98, 0.94, 1), "chin": 50, "border": 16,
        "wash": (0.55, 0.1, 0.35, 0.45), "lights": (1, 0.75, 0.9, 0.4), "light_sprite": "Heart",
        "title": "Happy Birthday", "title_colour": (1, 0.92, 0.55, 1), "title_in_rounds": 1,
        "title_beats": [(1, 1, 1, 1), (1, 0.7, 0.9, 1), (0.8, 0.9, 1, 1)],
        "names": [("Dear Friend", 40, (1, 1, 1, 1))], "name_y": [-330],
        "date": True, "date_colour": (0.45, 0.08, 0.3, 1), "badge": (1, 0.85, 0.4, 1),
    },
    "MemoriesMosaic": {
        "slots": 5, "slot_times": [2, 2, 2, 2, 2], "photo_times": [2], "intro": 2, "ending": 3,
        "special": True, "collage": True, "anim": ["Round", "Begin", "Finish"],
        "layout": mosaic_layout, "card": (1, 1, 1, 1), "border": 8,
        "wash": (0.05, 0.2, 0.3, 0.5), "lights": (0.6, 0.95, 1, 0.6),
        "title": "Our Memories", "title_colour": (1, 1, 1, 1), "title_in_rounds": 0,
        "title_beats": [(0.7, 1, 1, 1), (1, 1, 0.8, 1)],
        "names": [("Together", 36, (1, 1, 1, 1))], "name_y": [-420],
    },
    "TravelJournal": {
        "slots": 4, "slot_times": [2, 3, 2, 3], "photo_times": [2, 3], "intro": 2, "ending": 3,
        "special": False, "collage": False, "anim": ["Round", "Finish", "Fade", "Begin"],
        "layout": journal_layout, "card": (0.97, 0.95, 0.88, 1), "chin": 70, "border": 14,
        "wash": (0.85, 0.6, 0.3, 0.35), "lights": (1, 0.9, 0.6, 0.6),
        "title": "Travel Journal", "title_colour": (1, 1, 1, 1), "title_in_rounds": 0,
        "title_beats": [(1, 0.9, 0.6, 1), (1, 1, 1, 1)],
        "names": [("Summer Trip", 42, (1, 1, 1, 1)), ("Road to the sea", 26, (1, 0.95, 0.85, 1))],
        "name_y": [-370, -420],
    },
}


# ---- story themes ------------------------------------------------------------------------------

def polaroid_layout(aspect, k):
    w, h = ASPECTS[aspect]
    if aspect == "Landscape":
        return (-3 * w / 8 + k * w / 4, -40, w / 4 - 60, w / 4 - 60, [-4, 3, -2, 4][k])
    side = min(w / 2 - 40, (h - 300) / 2 - 40)
    col, row = k % 2, k // 2
    return ((col - 0.5) * (side + 24), (0.5 - row) * (side + 60) - 60, side, side, [-3, 2, 3, -2][k])


def film_layout(aspect, k):
    w, h = ASPECTS[aspect]
    if aspect == "Portrait":
        return (0, (1 - k) * (h / 3.6), w - 120, h / 3.6 - 30, 0)
    return ((k - 1) * (w / 3.3), -40, w / 3.3 - 30, h * 0.48, 0)


STORY_THEMES = {
    "StoryPolaroid": {"slots": 4, "layout": polaroid_layout, "black": True, "open": 3, "show": 5,
                      "title": "Best Days", "subtitle": "with you", "chin": 40},
    "StoryFilmStrip": {"slots": 3, "layout": film_layout, "black": False, "open": 2, "show": 6,
                       "title": "Weekend", "subtitle": "frame by frame", "chin": 0},
}


def story_theme(name, style):
    t = Theme()
    variants, image_lists, text_lists, anims = [], [], [], []
    for index, (aspect, dark) in enumerate([(a, d) for d in (False, True) for a in ASPECTS]):
        w, h = ASPECTS[aspect]
        paper = (0.07, 0.07, 0.08, 1) if dark else (0.97, 0.96, 0.93, 1)
        ink = (0.97, 0.96, 0.93, 1) if dark else (0.12, 0.12, 0.14, 1)
        card_colour = (0.16, 0.16, 0.18, 1) if dark else (1, 1, 1, 1)
        slots, cards = [], []
        for k in range(style["slots"]):
            x, y, sw, sh, tilt = style["layout"](aspect, k)
            slot = photo(t)
            slots.append(slot)
            chin = style["chin"]
            cards.append(t.obj("Card%d" % k, [image(t, card_colour)],
                               rect=box(x, y, sw + 20, sh + 20 + chin), rotation=[0, 0, tilt],
                               children=[t.obj("Photo", [slot], rect=box(0, chin / 2, sw, sh))]))
        title = text(t, style["title"], 46 if aspect != "Landscape" else 40, ink)
        subtitle = text(t, style["subtitle"], 26, ink)
        top = h / 2 - 95
        animator = t.component("Animator", {"controller": asset("controller", name)})
        accents = [t.obj("Accent%d" % i, [image(t, (1, 0.55, 0.45, 0.8) if not dark else
                                                (1, 0.8, 0.4, 0.8), "Disc"), t.pulse(1.4)],
                         rect=box((i - 1) * 60, -h / 2 + 40, 22, 22)) for i in range(3)]
        variant = t.obj("%s%s" % (aspect, "Black" if dark else "White"),
                        [animator, t.component("Quillon.StopGridTheme")], rect=stretch(),
                        active=index == 1, children=[
                            t.obj("Paper", [image(t, paper)], rect=stretch()),
                            t.obj("Cards", [], rect=stretch(), children=cards),
                            t.obj("Title", [title, t.flash([(1, 0.5, 0.4, 1), ink], ink)],
                                  rect=box(0, top, w - 40, 70)),
                            t.obj("Subtitle", [subtitle], rect=box(0, top - 50, w - 40, 40)),
                        ] + accents)
        variants.append(variant)
        image_lists.append({"Images": refs(slots)})
        text_lists.append({"_Text": refs([title, subtitle])})
        anims.append({"AnimClip": [asset("clip", name + "_Open"), asset("clip", name + "_Show")],
                      "Anim": ref(animator)})
    loop = t.component("Quillon.BWThemeImageLoop", {
        "isBlackTheme": style["black"], "AllTheme": refs(variants), "ImageList": image_lists,
        "ThemeText": text_lists, "storyAnim": anims})
    root = t.obj(name, [loop, t.component("Cadrel.AddInSpectrolizer", {"speed": ANALYSER_SPEED}),
                        t.theme_data(None)], children=variants, rect=stretch())
    opening, showing = style["open"], style["show"]
    step = opening / (style["slots"] + 1)
    open_curves = [curve("Title", "Text.color.a", [[0, 0], [0.8, 1]]),
                   curve("Subtitle", "Text.color.a", [[0, 0], [1.2, 0], [1.8, 1]])]
    for k in range(style["slots"]):
        path = "Cards/Card%d" % k
        open_curves += [shown(path, [[0, 0], [step * (k + 1), 1]])] + pop_in(path, step * (k + 1), 0.5, 1.3)
    show_curves = [curve("Cards", "scale.x", [[0, 1], [showing, 1.06]]),
                   curve("Cards", "scale.y", [[0, 1], [showing, 1.06]])]
    clips = {name + "_Open": clip(opening, open_curves),
             name + "_Show": clip(showing, show_curves, [(showing, "StoryStop")])}
    controller = {"states": [{"name": "Open", "clip": name + "_Open"},
                             {"name": "Show", "clip": name + "_Show"}],
                  "default": "Open",
                  "transitions": [{"from": "Open", "to": "Show", "exit_time": 1}]}
    return {"objects": [root]}, clips, controller


def heart(size):
    def pixel(x, y):
        u = (x + 0.5) / size * 2.6 - 1.3
        v = 1.2 - (y + 0.5) / size * 2.6
        d = (u * u + v * v - 1) ** 3 - u * u * v ** 3
        return (1, 1, 1, 1.0 if d < 0 else 0.0)
    return pixel


def main():
    pictures_dir = os.path.join(OUT, "pictures")
    os.makedirs(pictures_dir, exist_ok=True)
    drawn = {"bokeh.png": (64, pictures.bokeh(64)), "disc.png": (64, pictures.soft_dot(64, 0.15)),
             "heart.png": (64, heart(64))}
    for file, (size, pixel) in drawn.items():
        pictures.write_png(os.path.join(pictures_dir, file), size, size, pixel)

    def sprite(file, size):
        return {"file": "pictures/" + file, "rect": [0, 0, size, size], "pivot": [0.5, 0.5],
                "pixels_per_unit": 100}

    templates, clips, controllers = {}, {}, {}
    for name, style in MOVIE_THEMES.items():
        tree, made_clips, controllers[name] = movie_theme(name, style)
        templates[name] = tree
        clips.update(made_clips)
    for name, style in STORY_THEMES.items():
        tree, made_clips, controllers[name] = story_theme(name, style)
        templates[name] = tree
        clips.update(made_clips)
    for name, tree in templates.items():
        write_json(os.path.join(OUT, "templates", name + ".json"), tree)
    manifest = {
        "format": 1,
        "templates": {name: {"file": "templates/%s.json" % name} for name in templates},
        "sprites": {"Bokeh": sprite("bokeh.png", 64), "Disc": sprite("disc.png", 64),
                    "Heart": sprite("heart.png", 64)},
        "clips": clips,
        "controllers": controllers,
    }
    write_json(os.path.join(OUT, "archive.json"), manifest)


if __name__ == "__main__":
    main()
