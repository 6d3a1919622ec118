"""Helpers that write object trees (templates) as the archive reader expects them."""
import json
import os

# The bundled templates' spectrum speed, fitted to the engine's song-scaled spectrum (the same
# value as bundled_template_speed in cli/beats_command.hpp, which the content test checks).
ANALYSER_SPEED = 16


class Tree:
    """One template: objects and components with ids unique in the tree."""

    def __init__(self):
        self.next_id = 1

    def new_id(self):
        made = self.next_id
        self.next_id += 1
        return made

    def component(self, type_name, fields=None, enabled=True):
        made = {"id": self.new_id(), "type": type_name}
        if fields:
            made["fields"] = fields
        if not enabled:
            made["enabled"] = False
        return made

    def obj(self, name, components=(), children=(), rect=None, active=True, position=None,
            rotation=None, scale=None, layer=None):
        made = {"id": self.new_id(), "name": name}
        if not active:
            made["active"] = False
        if layer is not None:
            made["layer"] = layer
        if position is not None:
            made["position"] = list(position)
        if rotation is not None:
            made["rotation"] = list(rotation)
        if scale is not None:
            made["scale"] = list(scale)
        if rect is not None:
            made["rect"] = rect
        if components:
            made["components"] = list(components)
        if children:
            made["children"] = list(children)
        return made


def ref(item):
    """A reference to an object or component made by Tree."""
    return {"$ref": item["id"]}


def refs(items):
    return [ref(item) for item in items]


def asset(kind, name):
    return {"$asset": kind + "/" + name}


def stretch():
    return {"anchor_min": [0, 0], "anchor_max": [1, 1], "anchored_position": [0, 0],
            "size_delta": [0, 0], "pivot": [0.5, 0.5]}


def box(x, y, width, height, anchor=(0.5, 0.5)):
    """A rectangle of a fixed size at an offset from an anchor point of its parent."""
    return {"anchor_min": list(anchor), "anchor_max": list(anchor), "anchored_position": [x, y],
            "size_delta": [width, height], "pivot": [0.5, 0.5]}


def write_json(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        json.dump(data, out, indent=1)
        out.write("\n")
