#pragma once
// A material: how a renderer's pictures blend, their named colours and a main texture.
#include <map>
#include <string>

#include "platform/render/geometry.hpp"
#include "platform/render/texture.hpp"

namespace tavo::render {

enum class Blend { Alpha, Additive };

enum class MaterialKind { Alpha, Additive, Lit };

struct Material {
    MaterialKind kind = MaterialKind::Alpha;
    std::map<std::string, Colour> colours;  // "_TintColor", "_Color", ...
    TextureHandle main_texture;

    Colour colour(const std::string& name, Colour fallback = {}) const {
        auto found = colours.find(name);
        return found == colours.end() ? fallback : found->second;
    }
    void set_colour(const std::string& name, Colour value) { colours[name] = value; }

    // Lit materials blend like alpha ones; their light arrives through the tint.
    Blend blend() const { return kind == MaterialKind::Additive ? Blend::Additive : Blend::Alpha; }

    // The colour a renderer multiplies its pictures by: "_TintColor" for particle-style
    // materials, "_Color" otherwise, white when neither is set.
    Colour tint() const {
        auto tint = colours.find("_TintColor");
        if (tint != colours.end()) {
            return tint->second;
        }
        return colour("_Color");
    }
};

}  // namespace tavo::render
