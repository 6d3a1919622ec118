#!/usr/bin/env python3
"""Gives the preview scene's controls their actions (run once; the scene is committed).
Idempotent: every field it sets is set again, every object it adds is replaced."""
import json
import os

SCENES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scenes")

CONTROLLER_ID = 900  # the object SettingController
APPLIER_ID = 901     # the object BeatApplier
EXPORT_BUTTON_ID = 902
ACCENT = [1, 0.76, 0.22, 1]
TEXT_DARK = [0.09, 0.09, 0.12, 1]


def call(target, method, argument=""):
    made = {"target": {"$ref": target}, "method": method}
    if argument:
        made["argument"] = argument
    return made


def walk(objects):
    for each in objects:
        yield each
        yield from walk(each.get("children", []))


def named(objects, name):
    for each in walk(objects):
        if each.get("name") == name:
            return each
    raise KeyError(name)


def component(obj, type_name):
    for each in obj.setdefault("components", []):
        if each.get("type") == type_name:
            return each
    made = {"type": type_name}
    obj["components"].append(made)
    return made


def fields(obj, type_name):
    return component(obj, type_name).setdefault("fields", {})


def shaded(colour, by):
    """The colour moved toward white (by > 0) or black (by < 0), alpha kept."""
    target = 1.0 if by > 0 else 0.0
    return [round(c + (target - c) * abs(by), 3) for c in colour[:3]] + [colour[3]]


def on_click(objects, name, method, argument=""):
    """The button calls the controller; its picture brightens under the pointer and darkens
    while held."""
    button = named(objects, name)
    settings = fields(button, "Button")
    settings["clickCalls"] = [call(CONTROLLER_ID, method, argument)]
    image = component(button, "Image")
    image.setdefault("id", 5000 + button["id"])
    colour = image.get("fields", {}).get("color", [1, 1, 1, 1])
    settings.update({"targetGraphic": {"$ref": image["id"]}, "normalColor": colour,
                     "highlightedColor": shaded(colour, 0.25) if colour[:3] != [1, 1, 1]
                     else [0.85, 0.85, 0.9, colour[3]],
                     "pressedColor": shaded(colour, -0.25)})


def slider_track(base_id):
    """The filled part of the track and the handle, moved by the slider's value."""
    fill = {"id": base_id + 1, "name": "Fill",
            "rect": {"anchor_min": [0, 0], "anchor_max": [0.5, 1], "anchored_position": [0, 0],
                     "size_delta": [0, 0], "pivot": [0.5, 0.5]},
            "components": [{"type": "Image", "fields": {"color": ACCENT}}]}
    handle = {"id": base_id + 2, "name": "Handle",
              "rect": {"anchor_min": [0.5, 0], "anchor_max": [0.5, 1], "anchored_position": [0, 0],
                       "size_delta": [28, 16], "pivot": [0.5, 0.5]},
              "components": [{"type": "Image", "fields": {"color": [0.97, 0.97, 1, 1]}}]}
    return fill, handle


def wire(objects):
    named(objects, "SettingController")["id"] = CONTROLLER_ID
    named(objects, "BeatApplier")["id"] = APPLIER_ID
    on_click(objects, "ReplayButton_MainPreview", "OnReplayClick")
    on_click(objects, "FavouriteButton", "OnFavouriteClick")
    on_click(objects, "LayerButton", "OnLayerButtonClicked")
    on_click(objects, "FitToScreenbtn", "FitToScreen")
    on_click(objects, "Fillbtn", "Fill")
    on_click(objects, "Stretchbtn", "Stretch")
    on_click(objects, "WaterMarkRemover", "RemoveWaterMark")
    # The setting button opens the setting panel ("1") and closes it again ("0").
    setting = named(objects, "SettingButton")
    setting["components"] = [each for each in setting["components"] if each["type"] != "Button"]
    fields(setting, "Toggle")["valueChangedCalls"] = [call(CONTROLLER_ID, "OnSettingButtonClick")]

    buttons = named(objects, "PreviewButtons")
    buttons["children"] = [each for each in buttons["children"]
                           if each.get("name") != "ExportButton"]
    buttons["children"].append({
        "id": EXPORT_BUTTON_ID, "name": "ExportButton",
        "rect": {"anchor_min": [0.5, 0.5], "anchor_max": [0.5, 0.5],
                 "anchored_position": [180, 0], "size_delta": [96, 56], "pivot": [0.5, 0.5]},
        "components": [{"type": "Image", "fields": {"color": ACCENT}}],
        "children": [{"name": "Label", "rect": {
            "anchor_min": [0, 0], "anchor_max": [1, 1], "anchored_position": [0, 0],
            "size_delta": [0, 0], "pivot": [0.5, 0.5]},
            "components": [{"type": "Text", "fields": {
                "text": "Export", "fontSize": 22, "color": TEXT_DARK, "alignment": 4,
                "wrap": False}}]}]})
    on_click(objects, "ExportButton", "FinalExport")

    for slider_name, base_id, method in (("Beats", 14420, "BeatsController"),
                                         ("Simmulation", 14430, "SimulationControl")):
        slider = named(objects, slider_name)
        fill, handle = slider_track(base_id)
        slider["children"] = [fill, handle]
        settings = fields(slider, "Slider")
        settings["fillRect"] = {"$ref": fill["id"]}
        settings["handleRect"] = {"$ref": handle["id"]}
        settings["valueChangedCalls"] = [call(APPLIER_ID, method)]

    # The layer picture lies over the preview and its replay button: the pointer goes through.
    fields(named(objects, "LayerImage"), "Image")["raycastTarget"] = False

    # The strip of catalogue buttons scrolls sideways when it is wider than the frame.
    section = named(objects, "LivePreviewSection")
    strip = named(objects, "ThemePreviewParent")
    fields(section, "ScrollRect").update({"content": {"$ref": strip["id"]}, "horizontal": True,
                                          "vertical": False})
    component(section, "RectMask2D")
    strip["rect"]["anchored_position"] = [0, 0]
    fields(strip, "HorizontalLayoutGroup").update({"paddingLeft": 35, "fitContentWidth": True})


def main():
    path = os.path.join(SCENES, "_PreviewScreen.json")
    with open(path) as source:
        scene = json.load(source)
    wire(scene["objects"])
    with open(path, "w") as out:
        json.dump(scene, out, indent=1)
        out.write("\n")


if __name__ == "__main__":
    main()
