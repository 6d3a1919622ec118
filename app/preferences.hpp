#pragma once
// The preference store as the system uses it: ints, floats and texts by key. Reads fall back
// when the store is missing or the value cannot be read as the type asked.
#include <optional>
#include <string>

namespace tavo {

class PreferenceStore;

class Preferences {
  public:
    static PreferenceStore* store();
    static void SetInt(const std::string& key, int value);
    static int GetInt(const std::string& key, int fallback = 0);
    static void SetFloat(const std::string& key, float value);
    static float GetFloat(const std::string& key, float fallback);
    // Absent when the key is missing; a stored value of another type reads as absent too.
    static std::optional<float> FindFloat(const std::string& key);
    static bool HasKey(const std::string& key);
    static void SetString(const std::string& key, const std::string& value);
    static std::string GetString(const std::string& key, const std::string& fallback = {});
};

}  // namespace tavo
