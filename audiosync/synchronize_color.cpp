/*
 * Recolours objects in time with beats. Start finds what to drive, either the first matching part
 * of the own object or the listed ones, and gives particle systems private material copies. A beat
 * picks one colour and starts a frame task that brings the driven parts to it and clears m_isBeat
 * when done. While m_isBeat is false, OnUpdate eases the same parts back to restColor. OnDestroy
 * undoes the material swap.
 */
#include "audiosync/synchronize_color.hpp"

#include "platform/core/game_object.hpp"

namespace tavo {

void SynchronizeColor::describe(Describer<SynchronizeColor>& d) {
    describe_base(d);
    d.TAVO_FIELD(UseWithoutSelf,
                 "drive the listed images, texts, particles and lights instead of the own object")
        .TAVO_FIELD(_LigthType, "kept for templates; nothing reads it (0 2D, 1 3D)", {0, 1})
        .TAVO_FIELD(beatColors, "colours picked at random on each beat (white when empty)")
        .TAVO_FIELD(restColor, "colour eased back to between beats")
        .TAVO_FIELD(m_randomIndx, "run-time: index of the last colour picked")
        .TAVO_FIELD(m_image, "run-time: the own object's image, when it has one")
        .TAVO_FIELD(m_text, "run-time: the own object's text label, when it has one")
        .TAVO_FIELD(m_particleSystem, "run-time: the own object's particle system, when it has one")
        .TAVO_FIELD(m_particleMaterial, "run-time: that particle system's own material")
        .TAVO_FIELD(m_light, "run-time: the own object's 3D light, when it has one")
        .TAVO_FIELD(m_light2D, "run-time: the own object's 2D light, when it has one")
        .TAVO_FIELD(_m_particleMaterial, "run-time: the materials of the listed particle systems")
        .TAVO_FIELD(_ImageList, "images coloured with UseWithoutSelf")
        .TAVO_FIELD(_TextList, "text labels coloured with UseWithoutSelf")
        .TAVO_FIELD(_ParticleSystem, "particle systems tinted with UseWithoutSelf")
        .TAVO_FIELD(_Lights, "3D lights coloured with UseWithoutSelf")
        .TAVO_FIELD(_light2D, "2D lights coloured with UseWithoutSelf");
    describe_user_setting(d);
}

// instances_ owns the copy, while the particle system refers to it, and the shared material is
// kept beside it for OnDestroy to put back. Without a material it gives null and changes nothing.
Material* SynchronizeColor::own_material(ParticleSystem& particles) {
    Material* shared = particles.renderer.material.get();
    if (!shared) {
        return nullptr;
    }
    auto copy = std::make_unique<Material>(shared->material);
    copy->set_name(shared->name() + " (Instance)");
    Material* instance = copy.get();
    instances_.push_back({std::move(copy), &particles, shared});
    particles.renderer.material = instance;
    return instance;
}

// A particle system that is gone, or whose renderer has since been given another material, is left
// alone; only one still using this copy gets its shared material back.
void SynchronizeColor::OnDestroy() {
    for (Instance& instance : instances_) {
        ParticleSystem* particles = instance.owner.get();
        if (particles && particles->renderer.material.get() == instance.copy.get()) {
            particles->renderer.material = instance.shared;
        }
    }
}

void SynchronizeColor::Start() {
    GameObject& self = game_object();
    // The first match wins in this order, so an object with both an image and a text has only its
    // image coloured.
    if (auto* image = self.get_component<Image>()) {
        m_image = image;
    } else if (auto* text = self.get_component<Text>()) {
        m_text = text;
    } else if (auto* particles = self.get_component<ParticleSystem>()) {
        m_particleSystem = particles;
        m_particleMaterial = own_material(*particles);
    } else if (auto* light = self.get_component<Light>()) {
        m_light = light;
    } else if (auto* light = self.get_component<Light2D>()) {
        m_light2D = light;
    }
    if (UseWithoutSelf) {
        _m_particleMaterial.clear();
        for (const Ref<ParticleSystem>& entry : _ParticleSystem) {
            ParticleSystem* particles = entry.get();
            // A missing particle system still adds a null entry, which keeps both lists index for
            // index; the moves and the easing skip nulls.
            _m_particleMaterial.push_back(particles ? own_material(*particles) : nullptr);
        }
    }
}

// The distribution includes both ends, so three colours give indexes 0 to 2; an empty list has to
// leave earlier, as its upper end would be -1. The generator starts from a fixed seed, so a run
// repeats the same picks.
Color SynchronizeColor::pick_beat_color() {
    if (beatColors.empty()) {
        return {1, 1, 1, 1};
    }
    std::uniform_int_distribution<int> index(0, static_cast<int>(beatColors.size()) - 1);
    m_randomIndx = index(random_);
    return beatColors[static_cast<std::size_t>(m_randomIndx)];
}

// The tint entry is seeded from the material's current tint before its address is handed out;
// otherwise the subscript would create a default colour and the move would start from that. The
// Ref is held by value because the coroutine lives on over many frames.
Task SynchronizeColor::move_tint(Ref<Material> material, Color target) {
    co_await move_steps(sync::to_colour(target), [material]() -> render::Colour* {
        Material* now = material.get();
        if (!now) {
            return nullptr;
        }
        if (!now->material.colours.count(tint_name)) {
            now->material.set_colour(tint_name, now->material.tint());
        }
        return &now->material.colours[tint_name];
    });
}

Task SynchronizeColor::move_own(Color target) {
    if (m_image) {
        co_await move_steps(target, [this]() -> Color* {
            Image* image = m_image.get();
            return image ? &image->color : nullptr;
        });
    } else if (m_text) {
        co_await move_steps(target, [this]() -> Color* {
            Text* text = m_text.get();
            return text ? &text->color : nullptr;
        });
    } else if (m_particleMaterial) {
        co_await move_tint(m_particleMaterial, target);
    } else if (Light* light = m_light.get()) {
        // Lights jump to the colour in one write, so this beat is over at once.
        light->color = target;
    } else if (Light2D* light = m_light2D.get()) {
        light->color = target;
    }
    m_isBeat = false;
}

// Images and texts take the colour at once, the tints then move one by one, and the lights follow
// last. With two tints to move and timeToBeat 0.1, the lights change about 0.2 seconds after the
// images.
Task SynchronizeColor::move_lists(Color target) {
    for (const Ref<Image>& image : _ImageList) {
        if (Image* now = image.get()) {
            now->color = target;
        }
    }
    for (const Ref<Text>& text : _TextList) {
        if (Text* now = text.get()) {
            now->color = target;
        }
    }
    // Copied: the list may change while the tints move one after another.
    std::vector<Ref<Material>> materials = _m_particleMaterial;
    for (const Ref<Material>& material : materials) {
        co_await move_tint(material, target);
    }
    for (const Ref<Light>& light : _Lights) {
        if (Light* now = light.get()) {
            now->color = target;
        }
    }
    for (const Ref<Light2D>& light : _light2D) {
        if (Light2D* now = light.get()) {
            now->color = target;
        }
    }
    m_isBeat = false;
}

void SynchronizeColor::OnBeat() {
    SoundSyncer::OnBeat();
    // The earlier move is stopped first, so a beat arriving mid-move carries on from the colours
    // as they stand.
    stop_task("MoveToColor");
    Color target = pick_beat_color();
    start_task("MoveToColor", UseWithoutSelf ? move_lists(target) : move_own(target));
}

void SynchronizeColor::OnUpdate() {
    SoundSyncer::OnUpdate();
    if (m_isBeat) {
        return;
    }
    auto ease_tint = [this](const Ref<Material>& material) {
        if (Material* now = material.get()) {
            render::Colour tint = now->material.tint();
            ease(tint, sync::to_colour(restColor));
            now->material.set_colour(tint_name, tint);
        }
    };
    if (!UseWithoutSelf) {
        if (Image* image = m_image.get()) {
            // With restSmoothTime 7 and a 0.02 second frame each channel covers 0.14 of its
            // remaining gap, alpha included: 1 easing to 0 goes to 0.86, then about 0.74.
            ease(image->color, restColor);
        } else if (Text* text = m_text.get()) {
            ease(text->color, restColor);
        } else if (m_particleMaterial) {
            ease_tint(m_particleMaterial);
        } else if (Light* light = m_light.get()) {
            ease(light->color, restColor);
        } else if (Light2D* light = m_light2D.get()) {
            ease(light->color, restColor);
        }
        return;
    }
    for (const Ref<Image>& image : _ImageList) {
        if (Image* now = image.get()) {
            ease(now->color, restColor);
        }
    }
    for (const Ref<Text>& text : _TextList) {
        if (Text* now = text.get()) {
            ease(now->color, restColor);
        }
    }
    for (const Ref<Material>& material : _m_particleMaterial) {
        ease_tint(material);
    }
    for (const Ref<Light>& light : _Lights) {
        if (Light* now = light.get()) {
            ease(now->color, restColor);
        }
    }
    for (const Ref<Light2D>& light : _light2D) {
        if (Light2D* now = light.get()) {
            ease(now->color, restColor);
        }
    }
}

}  // namespace tavo
