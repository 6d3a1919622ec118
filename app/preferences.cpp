/*
 * Static access to the running engine's preference store, for code that may run while there is no
 * engine. Each call goes through `store()` and keeps no pointer between calls. Without a store,
 * writes do nothing and reads give the fallback or an empty result.
 */
#include "app/preferences.hpp"

#include "platform/core/engine.hpp"
#include "platform/files/preference_store.hpp"

namespace tavo {

PreferenceStore* Preferences::store() {
    Engine* engine = Engine::current();
    return engine ? engine->service<PreferenceStore>() : nullptr;
}

void Preferences::SetInt(const std::string& key, int value) {
    if (PreferenceStore* prefs = store()) {
        prefs->set_int(key, value);
    }
}

int Preferences::GetInt(const std::string& key, int fallback) {
    PreferenceStore* prefs = store();
    // The fallback covers two cases: no store at all, or a store with no int to give for the key.
    return prefs ? prefs->get_int(key).value_or(fallback) : fallback;
}

void Preferences::SetFloat(const std::string& key, float value) {
    if (PreferenceStore* prefs = store()) {
        prefs->set_float(key, value);
    }
}

std::optional<float> Preferences::FindFloat(const std::string& key) {
    PreferenceStore* prefs = store();
    return prefs ? prefs->get_float(key) : std::nullopt;
}

float Preferences::GetFloat(const std::string& key, float fallback) {
    // `FindFloat` already turns a missing store into an empty value, so one `value_or` is enough.
    return FindFloat(key).value_or(fallback);
}

bool Preferences::HasKey(const std::string& key) {
    PreferenceStore* prefs = store();
    return prefs && prefs->has_key(key);
}

void Preferences::SetString(const std::string& key, const std::string& value) {
    if (PreferenceStore* prefs = store()) {
        prefs->set_text(key, value);
    }
}

std::string Preferences::GetString(const std::string& key, const std::string& fallback) {
    PreferenceStore* prefs = store();
    return prefs ? prefs->get_text(key).value_or(fallback) : fallback;
}

}  // namespace tavo
