#include "platform/engine/Settings.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "platform/engine/Paths.h"

namespace glimora::engine {
namespace {

struct State {
  bool loaded = false;
  nlohmann::json files = nlohmann::json::object();
  nlohmann::json runtime = nlohmann::json::object();
  std::optional<std::filesystem::path> overrideFile;
};

State& state() {
  static State s;
  return s;
}

void mergeFile(const std::filesystem::path& path, nlohmann::json& into) {
  std::ifstream in(path);
  if (!in) return;  // an absent file is simply not a source
  std::stringstream text;
  text << in.rdbuf();
  nlohmann::json parsed = nlohmann::json::parse(text.str(), nullptr, false);
  if (parsed.is_discarded()) {
    throw std::runtime_error("settings: " + path.string() + " is not valid JSON");
  }
  if (!parsed.is_object()) {
    throw std::runtime_error("settings: " + path.string() + " must hold a JSON object");
  }
  for (auto& [key, value] : parsed.items())
    into[key] = value;
}

void ensureLoaded() {
  auto& s = state();
  if (s.loaded) return;
  nlohmann::json files = nlohmann::json::object();
  mergeFile(shareDir() / "settings.json", files);
  mergeFile(dataDir() / "settings.json", files);
  if (s.overrideFile) {
    // Named on the command line: a file that is not there is a mistake, not an absent source.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*s.overrideFile, ec)) {
      throw std::runtime_error("settings: " + s.overrideFile->string() + " cannot be read");
    }
    mergeFile(*s.overrideFile, files);
  }
  s.files = std::move(files);
  s.loaded = true;
}

std::string envName(const std::string& key) {
  std::string name = "GLIMORA_";
  for (char c : key) {
    name += std::isalnum(static_cast<unsigned char>(c))
                ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                : '_';
  }
  return name;
}

[[noreturn]] void wrongType(const std::string& key, const char* wanted, const nlohmann::json& v) {
  throw std::runtime_error("settings: '" + key + "' must be " + wanted + ", not " + v.dump());
}

}  // namespace

std::optional<nlohmann::json> Settings::getJson(const std::string& key) {
  ensureLoaded();
  auto& s = state();
  if (auto it = s.runtime.find(key); it != s.runtime.end()) return *it;
  if (const char* env = std::getenv(envName(key).c_str())) {
    nlohmann::json parsed = nlohmann::json::parse(env, nullptr, false);
    return parsed.is_discarded() ? nlohmann::json(std::string(env)) : parsed;
  }
  if (auto it = s.files.find(key); it != s.files.end()) return *it;
  return std::nullopt;
}

std::string Settings::getString(const std::string& key, const std::string& fallback) {
  auto v = getJson(key);
  if (!v) return fallback;
  if (v->is_string()) return v->get<std::string>();
  if (v->is_number() || v->is_boolean()) return v->dump();
  wrongType(key, "text", *v);
}

double Settings::getDouble(const std::string& key, double fallback) {
  auto v = getJson(key);
  if (!v) return fallback;
  if (v->is_number()) return v->get<double>();
  wrongType(key, "a number", *v);
}

std::int64_t Settings::getInt(const std::string& key, std::int64_t fallback) {
  auto v = getJson(key);
  if (!v) return fallback;
  if (v->is_number_integer()) return v->get<std::int64_t>();
  if (v->is_number_float() && v->get<double>() == static_cast<double>(v->get<std::int64_t>())) {
    return v->get<std::int64_t>();
  }
  wrongType(key, "a whole number", *v);
}

bool Settings::getBool(const std::string& key, bool fallback) {
  auto v = getJson(key);
  if (!v) return fallback;
  if (v->is_boolean()) return v->get<bool>();
  wrongType(key, "true or false", *v);
}

void Settings::set(const std::string& key, nlohmann::json value) {
  ensureLoaded();
  state().runtime[key] = std::move(value);
}

void Settings::reload() {
  auto& s = state();
  s.loaded = false;
  s.runtime = nlohmann::json::object();
  ensureLoaded();
}

void Settings::setOverrideFile(std::optional<std::filesystem::path> file) {
  auto& s = state();
  s.overrideFile = std::move(file);
  s.loaded = false;
}

}  // namespace glimora::engine
