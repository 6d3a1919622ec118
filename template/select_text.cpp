/*
 * Carries the template's slot texts between the host, the state record and the labels. A host edit
 * runs from EditText through LoadText to load_text_into, which stores the texts in
 * ExportController and then has apply_texts write them into the template. A template load enters
 * at OnTemplateLoaded, which puts placeholders in the record and goes on to load_text_into only
 * during an aspect-ratio change. ExportController must exist before a template load reaches this
 * class.
 */
#include "template/select_text.hpp"

#include <stdexcept>

#include "app/export_controller.hpp"
#include "app/memory_optimize.hpp"
#include "platform/core/engine.hpp"
#include "platform/visuals/ui_components.hpp"

namespace tavo {

void SelectText::describe(Describer<SelectText>& d) {
    d.TAVO_FIELD(IsCanvasChange, "an aspect-ratio change is reloading the template")
        .method("EditText", &SelectText::EditText, "the edited texts of the template's slots",
                "Tavo.EditableTextData");
}

void SelectText::Awake() {
    instance = this;
}

void SelectText::OnDestroy() {
    if (instance.get() == this) {
        instance.reset();
    }
}

void SelectText::EditText(const std::string& json) {
    std::string error;
    std::optional<EditableTextData> record = parse_record<EditableTextData>(json, &error);
    if (!record) {
        throw std::invalid_argument("the edited texts are not an editable-text record: " + error);
    }
    LoadText(*record, true);
}

ParticleData* SelectText::shown_template() const {
    if (preview.shown_template) {
        return preview.shown_template();
    }
    return static_cast<ParticleData*>(engine().find_component(component_type<ParticleData>()));
}

void SelectText::LoadText(const EditableTextData& record, bool) {
    load_text_into(record, shown_template());
}

void SelectText::OnTemplateLoaded(const ParticleData& loaded) {
    ExportController& state = *ExportController::instance;
    std::optional<std::string> saved;
    // The copy has to be taken before the placeholders overwrite the slot texts below. Whether
    // saved holds a value also decides later if there is anything to put back.
    if (IsCanvasChange) {
        saved = write_record(EditableTextData{state._myTextData_particle, state._myTextData_Title});
    }
    state._myTextData_particle.data = placeholder_texts(loaded);
    if (saved) {
        // Read back as the host's answer would be, so both roads share one path.
        std::optional<EditableTextData> record = parse_record<EditableTextData>(*saved);
        if (record) {
            // Writes into the template that was passed in, without asking shown_template which one
            // is on screen.
            load_text_into(*record, &loaded);
        }
    }
}

void SelectText::load_text_into(const EditableTextData& record, const ParticleData* shown) {
    try {
        ExportController& state = *ExportController::instance;
        // Stored before the check for a template, so the texts are kept even when nothing is
        // shown. The record's title texts are not taken over.
        state._myTextData_particle = record._myTextData_particle;
        if (!shown) {
            throw std::runtime_error("no template is shown");
        }
        // A list that is too short throws from here after filling what it can, which skips the
        // resume below and ends in the log line.
        apply_texts(*shown, state._myTextData_particle.data);
        if (preview.is_paused && preview.is_paused()) {
            engine().set_time_scale(1);
            if (preview.resume) {
                preview.resume();
            }
        }
    } catch (const std::exception& failure) {
        log(std::string("Error In Load Text === ") + failure.what());
    }
    // Outside the try block so that a failure clears the flag too; left set, the next template
    // load would put old texts back as if the aspect ratio had changed.
    IsCanvasChange = false;
    MemoryOptimize::CleanMomory();
}

namespace {

template <class Label>
void write_labels(const ComponentList& labels, const std::string& text) {
    for (const Ref<Component>& label : labels) {
        // A label of another type, or an empty reference, gives null here and is skipped.
        if (auto* typed = dynamic_cast<Label*>(label.get())) {
            typed->text = text;
        }
    }
}

}  // namespace

void apply_texts(const ParticleData& shown, const std::vector<std::string>& texts) {
    if (texts.empty()) {
        return;
    }
    const std::vector<UserTextList>& slots = shown.EditableText;
    // With 3 slots and 2 texts, filled is 2: slots 0 and 1 are written and the check at the end
    // throws. With 2 slots and 3 texts, the third text is ignored without an error.
    std::size_t filled = std::min(slots.size(), texts.size());
    for (std::size_t i = 0; i < filled; ++i) {
        write_labels<Text>(slots[i]._Text, texts[i]);
    }
    for (std::size_t i = 0; i < filled; ++i) {
        write_labels<RichText>(slots[i]._TextMeshPro, texts[i]);
    }
    if (filled < slots.size()) {
        throw std::out_of_range("the template has " + std::to_string(slots.size()) +
                                " text slots but only " + std::to_string(texts.size()) +
                                " texts came");
    }
}

std::vector<std::string> placeholder_texts(const ParticleData& shown) {
    std::vector<std::string> texts;
    texts.reserve(shown.EditableText.size());
    for (const UserTextList& slot : shown.EditableText) {
        texts.push_back(slot._PlaceHolder);
    }
    return texts;
}

}  // namespace tavo
