/*
 * Switches interface labels between languages through one table that pairs each language name with
 * its Language member. ChangeLanguage walks the registered inputs, each input asks its own
 * Language for the translation, and the result goes into its label. Inputs reach the list either
 * as stored entries or by adding themselves in Start.
 */
#include "template/set_language.hpp"

#include <array>
#include <utility>

namespace tavo {

namespace {

using Translation = std::string Language::*;

// The names serve both as stored field names and as the names the host sends, so changing one
// changes both. A new language needs a member, an entry here and a larger array size.
constexpr std::array<std::pair<std::string_view, Translation>, 10> languages{{
    {"English", &Language::English},
    {"Telugu", &Language::Telugu},
    {"Tamil", &Language::Tamil},
    {"Malayalam", &Language::Malayalam},
    {"Kannada", &Language::Kannada},
    {"Hindi", &Language::Hindi},
    {"Gujarati", &Language::Gujarati},
    {"Marathi", &Language::Marathi},
    {"Punjabi", &Language::Punjabi},
    {"Arabic", &Language::Arabic},
}};

}  // namespace

void Language::describe(Describer<Language>& d) {
    for (const auto& [name, member] : languages) {
        d.field(std::string(name), member);
    }
}

std::optional<std::string> Language::translation(std::string_view name) const {
    for (const auto& [language, member] : languages) {
        // The match is exact: "hindi" finds nothing, while "Hindi" returns its member even when
        // that translation is blank, and the label is then blanked.
        if (language == name) {
            return this->*member;
        }
    }
    return std::nullopt;
}

void LanguageInput::describe(Describer<LanguageInput>& d) {
    d.TAVO_FIELD(_LanguageInput, "the label's text in each language")
        .TAVO_FIELD(_Text, "the label it sets")
        .TAVO_FIELD(_SetAtRunTime, "registers with SetLanguage on its first frame")
        .method("SetLanguages", &LanguageInput::SetLanguages,
                "switches the registered text inputs to a language",
                "English, Telugu, Tamil, ... (exact case)");
}

void LanguageInput::Start() {
    // SetLanguage sets its instance in Awake, so it must have awakened by now; otherwise this
    // input stays unregistered.
    if (_SetAtRunTime && SetLanguage::instance) {
        SetLanguage::instance->_InputList.push_back(this);
    }
}

void LanguageInput::SetLanguages(const std::string& language) {
    std::optional<std::string> text = _LanguageInput.translation(language);
    if (text) {
        _Text->text = *text;
    }
}

void SetLanguage::describe(Describer<SetLanguage>& d) {
    d.TAVO_FIELD(_InputList, "the registered text inputs, in registration order")
        .method("ChangeLanguage", &SetLanguage::ChangeLanguage,
                "switches every text input to a language",
                "English, Telugu, Tamil, ... (exact case)");
}

void SetLanguage::Awake() {
    instance = this;
}

void SetLanguage::OnDestroy() {
    if (instance.get() == this) {
        instance.reset();
    }
}

void SetLanguage::ChangeLanguage(const std::string& _language) {
    for (const Ref<LanguageInput>& input : _InputList) {
        // An empty reference is passed over, and the inputs after it still get the language.
        if (LanguageInput* target = input.get()) {
            target->SetLanguages(_language);
        }
    }
}

}  // namespace tavo
