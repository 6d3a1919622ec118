#pragma once
// The template's editable texts: the host's edited texts written into every label of every
// slot of the template shown, kept in the state record for the export and for reloads.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.hpp"
#include "template/payloads.hpp"
#include "template/template_records.hpp"

namespace tavo {

class SelectText : public Behaviour<SelectText> {
  public:
    static constexpr std::string_view type_name = "SelectText";
    static inline Ref<SelectText> instance;

    bool IsCanvasChange = false;  // an aspect-ratio change is reloading the template

    // Not stored: what the texts need of the preview controller. Without `shown_template` the
    // first template root of the scene is used; without `is_paused` the preview counts as playing.
    struct PreviewLink {
        std::function<ParticleData*()> shown_template;
        std::function<bool()> is_paused;
        std::function<void()> resume;  // plays the song and restarts the seek bar
    };
    PreviewLink preview;

    static void describe(Describer<SelectText>& d);
    void Awake() override;
    void OnDestroy() override;

    // Host message: an EditableTextData record. Text that is not such a record throws and
    // changes nothing.
    void EditText(const std::string& json);
    // Takes the record's slot texts into the state record and shows them; `IsRestartable` has
    // no effect. Failures are logged; the aspect-ratio flag is cleared in every case.
    void LoadText(const EditableTextData& record, bool IsRestartable);
    // The text step of a template load, once `loaded` is in place: the slot texts become the
    // template's placeholders (its labels keep their authored text); during an aspect-ratio
    // change the user's texts are saved first and put back into `loaded` afterwards.
    void OnTemplateLoaded(const ParticleData& loaded);

  private:
    ParticleData* shown_template() const;
    void load_text_into(const EditableTextData& record, const ParticleData* shown);
};

// Entry i of `texts` into every plain label of slot i, then into every rich label of slot i.
// An empty list changes nothing. A list shorter than the slots fills the slots it has entries
// for, then throws.
void apply_texts(const ParticleData& shown, const std::vector<std::string>& texts);

// The placeholders of the template's slots, in slot order.
std::vector<std::string> placeholder_texts(const ParticleData& shown);

}  // namespace tavo
