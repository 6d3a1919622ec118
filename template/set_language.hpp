#pragma once
// Interface labels in ten languages: each translatable label carries its translations, and one
// host message switches every registered label to a language.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/reflection.hpp"
#include "platform/visuals/ui_components.hpp"

namespace tavo {

// One translation per language, named exactly as the host names the language.
struct Language {
    static constexpr std::string_view type_name = "Language";

    std::string English;
    std::string Telugu;
    std::string Tamil;
    std::string Malayalam;
    std::string Kannada;
    std::string Hindi;
    std::string Gujarati;
    std::string Marathi;
    std::string Punjabi;
    std::string Arabic;

    static void describe(Describer<Language>& d);
    // The translation for a language name (letter case counts); absent for any other name.
    std::optional<std::string> translation(std::string_view name) const;
};

class LanguageInput : public Behaviour<LanguageInput> {
  public:
    static constexpr std::string_view type_name = "LanguageInput";

    Language _LanguageInput;
    Ref<Text> _Text;
    bool _SetAtRunTime = false;  // registers with SetLanguage on its first frame

    static void describe(Describer<LanguageInput>& d);
    void Start() override;
    // Shows the translation of `language`; any other name leaves the label as it is.
    void SetLanguages(const std::string& language);
};

class SetLanguage : public Behaviour<SetLanguage> {
  public:
    static constexpr std::string_view type_name = "SetLanguage";
    static inline Ref<SetLanguage> instance;

    std::vector<Ref<LanguageInput>> _InputList;

    static void describe(Describer<SetLanguage>& d);
    void Awake() override;
    void OnDestroy() override;
    // Host message: every registered label, in registration order, to the language.
    void ChangeLanguage(const std::string& _language);
};

}  // namespace tavo
