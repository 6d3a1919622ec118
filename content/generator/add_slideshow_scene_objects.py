#!/usr/bin/env python3
"""Adds the slideshow's objects to the preview and export scenes (run once; the scenes are
committed). Idempotent: objects already there are replaced."""
import json
import os

SCENES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scenes")


def stretch():
    return {"anchor_min": [0, 0], "anchor_max": [1, 1], "anchored_position": [0, 0],
            "size_delta": [0, 0], "pivot": [0.5, 0.5]}


def box(x, y, width, height, anchor):
    return {"anchor_min": list(anchor), "anchor_max": list(anchor), "anchored_position": [x, y],
            "size_delta": [width, height], "pivot": [0.5, 0.5]}


def theme_parent(camera_id, layer=None):
    """The camera canvas themes are placed under; its units follow the frame's area."""
    made = {"name": "PhotoslideshowTheme", "rect": stretch(), "components": [
        {"type": "Canvas", "fields": {"renderMode": 1, "worldCamera": {"$ref": camera_id},
                                      "sortingOrder": 5}},
        {"type": "CanvasScaler", "fields": {"uiScaleMode": 1, "referenceResolution": [720, 720],
                                            "matchWidthOrHeight": 0.5}}]}
    if layer is not None:
        made["layer"] = layer
    return made


def button(object_id, name, label, x, y):
    return {"id": object_id, "name": name, "active": False, "rect": box(x, y, 96, 96, (1, 0)),
            "components": [{"type": "Image", "fields": {"color": [0.1, 0.1, 0.12, 0.8]}},
                           {"type": "Button"}],
            "children": [{"name": "Label", "rect": stretch(), "components": [
                {"type": "Text", "fields": {"text": label, "fontSize": 22, "alignment": 4}}]}]}


def preview_objects():
    controls = {"name": "SlideshowControls", "rect": stretch(), "components": [
        {"type": "Canvas", "fields": {"sortingOrder": 10}},
        {"type": "CanvasScaler", "fields": {"uiScaleMode": 1, "referenceResolution": [720, 1280],
                                            "matchWidthOrHeight": 0}}],
        "children": [
            {"name": "ImageLoadingText", "rect": box(0, 0, 600, 60, (0.5, 0.5)), "components": [
                {"id": 801, "type": "Text", "fields": {"fontSize": 30, "alignment": 4}}]},
            {"name": "BlackWhiteToggle", "active": False, "rect": box(-60, 300, 96, 48, (1, 0)),
             "components": [{"type": "Image", "fields": {"color": [1, 1, 1, 0.9]}},
                            {"id": 802, "type": "Toggle", "fields": {"graphic": {"$ref": 806}}}],
             "children": [{"id": 806, "name": "Check", "active": False,
                           "rect": box(0, 0, 40, 40, (0.5, 0.5)),
                           "components": [{"type": "Image", "fields": {"color": [0, 0, 0, 1]}}]}]},
            button(803, "ResetSound", "Reset", -60, 180),
            button(804, "GridResetSoundBtn", "Reset", -60, 180)]}
    return [
        theme_parent(1),
        controls,
        {"name": "LoadSlideshow", "components": [
            {"type": "Quillon.LoadSlideshow", "fields": {"_ImageLoadingText": {"$ref": 801}}}]},
        {"name": "VideoMakerData", "components": [
            {"type": "Quillon.VideoMakerData", "fields": {
                "blackWhiteToggleButton": {"$ref": 802}, "ResetSound": {"$ref": 803},
                "GridResetSoundBtn": {"$ref": 804}}}]},
        {"name": "MusicSelectFromSDCard", "components": [
            {"id": 805, "type": "AudioSource"},
            {"type": "Quillon.MusicSelectFromSDCard", "fields": {"MovieMusicSource": {"$ref": 805}}}]},
    ]


def update(name, change):
    path = os.path.join(SCENES, name)
    with open(path) as source:
        scene = json.load(source)
    change(scene["objects"])
    with open(path, "w") as out:
        json.dump(scene, out, indent=1)
        out.write("\n")


def preview(objects):
    added = preview_objects()
    names = {each["name"] for each in added}
    objects[:] = [each for each in objects if each.get("name") not in names] + added


def export(objects):
    for i, each in enumerate(objects):
        if each.get("name") == "PhotoslideshowTheme":
            objects[i] = theme_parent(1)


if __name__ == "__main__":
    update("_PreviewScreen.json", preview)
    update("_ExportScene.json", export)
