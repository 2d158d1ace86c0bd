// Remote configuration: typed reads, defaults, fetch with cache expiry, activation,
// persistence, the configuration source and the scenario's server values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/cloud/RemoteConfig.h"
#include "platform/engine/Engine.h"
#include "platform/host/headless/ScenarioRunner.h"
#include "platform/host/steps/CloudScenarioSteps.h"
#include "services_test_support.h"

namespace glimora::cloud {
namespace {

using nlohmann::json;

// Checks how configuration texts turn into typed values, then follows such values through
// RemoteConfig. A fetch reads the source, normally a JSON file in the data directory, and only
// stages the result; activate() makes it visible to readers, with the defaults filling in for keys
// it lacks. Both complete when frames() runs. Fetch time and active values are stored, so a new
// RemoteConfig carries on from them. The last test feeds the values in through a scenario.
TEST(ConfigValueTest, TypedReadsOfTexts) {
  // Expected results of the three reads of one text. Whole-number reads cut toward zero, so
  // "250.9" gives 250 and "-3.7" gives -3. A text that cannot be read as the wanted type gives
  // false or 0 and does not raise an error.
  struct Case {
    const char* text;
    bool b;
    double d;
    std::int64_t l;
  } cases[] = {
      {"true", true, 0, 0},
      {"TRUE", true, 0, 0},
      {"On", true, 0, 0},
      {"y", true, 0, 0},
      {"1", true, 1, 1},
      {"0", false, 0, 0},
      {"false", false, 0, 0},
      {"0.1", false, 0.1, 0},
      {"250.9", false, 250.9, 250},
      {"-3.7", false, -3.7, -3},
      {"1603609200", false, 1603609200, 1603609200},
      {"9223372036854775807", false, 9223372036854775807.0,
       std::numeric_limits<std::int64_t>::max()},
      {"1e300", false, 1e300, 0},  // no 64-bit whole number
      {"1e400", false, 0, 0},      // not a finite number
      {"nan", false, 0, 0},
      {" 5", false, 0, 0},
      {"12abc", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const auto& c : cases) {
    ConfigValue v(c.text, ValueSource::Remote);
    // Only certain words and "1" count as true; a large number such as "1603609200" is still
    // false.
    EXPECT_EQ(v.asBool(), c.b) << c.text;
    EXPECT_DOUBLE_EQ(v.asDouble(), c.d) << c.text;
    // The largest 64-bit value must come back exactly. Going through a double would round it up to
    // 2^63, which no longer fits.
    EXPECT_EQ(v.asLong(), c.l) << c.text;
    EXPECT_EQ(v.asString(), c.text);
  }
}

// Defaults are turned into text so that they are read by the same rules as fetched values.
TEST(ConfigValueTest, DefaultsAreStoredAsTheirText) {
  EXPECT_EQ(toText(true), "true");
  EXPECT_EQ(toText(false), "false");
  // The explicit integer types select the 32-bit and 64-bit forms, which must write plain digits.
  EXPECT_EQ(toText(std::int32_t{1603609200}), "1603609200");
  EXPECT_EQ(toText(std::int64_t{-5}), "-5");
  EXPECT_EQ(toText(0.1), "0.1");
  // A whole double loses its fraction, so it reads the same as the integer 2.
  EXPECT_EQ(toText(2.0), "2");
  EXPECT_EQ(toText(std::string("Glimora")), "Glimora");
  // NaN cannot be written as a usable number, so it is refused when the default is set and not
  // later at a read.
  EXPECT_THROW(toText(std::nan("")), std::invalid_argument);
}

class RemoteConfigTest : public glimora::testing::ServicesTest {
 protected:
  // Starts a fetch and returns its result after the frames have run. An expiry of 0.0 forces a
  // read of the source; a larger one allows a recent fetch to be reused.
  FetchResult fetch(RemoteConfig& config, double expiry) {
    FetchResult out;
    bool called = false;
    config.fetch(expiry, [&](const FetchResult& r) { out = r, called = true; });
    EXPECT_FALSE(called) << "completions come in a later frame";
    frames();
    EXPECT_TRUE(called);
    return out;
  }
  // Returns whether the active values changed. False would also come back if the callback never
  // ran.
  bool activate(RemoteConfig& config) {
    bool changed = false;
    config.activate([&](bool c) { changed = c; });
    frames();
    return changed;
  }
  // Writes the file that a fetch reads while "remote_config_source" has its default.
  void publish(const std::string& text) { writeFile(dir / "remote_config.json", text); }
};

TEST_F(RemoteConfigTest, ReadersSeeDefaultsUntilFetchedValuesAreActivated) {
  RemoteConfig config;
  config.setDefaults({{"ravan_scale", std::int32_t{1}}, {"chat", false}, {"low", 0.1}});
  EXPECT_EQ(config.getValue("ravan_scale").source(), ValueSource::Default);
  EXPECT_DOUBLE_EQ(config.getDouble("low"), 0.1);
  // A key with neither a fetched value nor a default has the source Static and reads as false, 0
  // or empty text.
  EXPECT_EQ(config.getValue("nowhere").source(), ValueSource::Static);
  EXPECT_FALSE(config.getBool("nowhere"));
  EXPECT_EQ(config.getLong("nowhere"), 0);
  EXPECT_EQ(config.getString("nowhere"), "");

  publish(R"({"ravan_scale": 2.5, "chat": true, "extra": "text", "big": 1603609200})");
  auto r = fetch(config, 0.0);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_FALSE(r.fromCache);
  EXPECT_EQ(config.getString("ravan_scale"), "1") << "fetched is not active";

  bool changed = false;
  // Done by hand instead of through the helper, because the value has to be looked at before the
  // frames run.
  config.activate([&](bool c) { changed = c; });
  EXPECT_EQ(config.getString("ravan_scale"), "1") << "activation completes in a later frame";
  frames();
  EXPECT_TRUE(changed);
  EXPECT_DOUBLE_EQ(config.getDouble("ravan_scale"), 2.5);
  EXPECT_EQ(config.getValue("ravan_scale").source(), ValueSource::Remote);
  EXPECT_TRUE(config.getBool("chat"));
  EXPECT_EQ(config.getString("extra"), "text");
  EXPECT_EQ(config.getLong("big"), 1603609200);
  EXPECT_DOUBLE_EQ(config.getDouble("low"), 0.1) << "keys the server lacks keep their default";
  // The keys are the sorted union of the defaults and the active values.
  EXPECT_EQ(config.keys(),
            (std::vector<std::string>{"big", "chat", "extra", "low", "ravan_scale"}));
  // Activating again with no new fetch between changes nothing and reports that.
  EXPECT_FALSE(activate(config)) << "already active";
}

TEST_F(RemoteConfigTest, FetchWithinTheCacheExpiryDoesNotAskTheSource) {
  RemoteConfig config;
  publish(R"({"v": 1})");
  ASSERT_TRUE(fetch(config, 0.0).ok);
  publish(R"({"v": 2})");
  // No time has passed since the first fetch, so the answer comes from the cache and the newly
  // published 2 goes unseen.
  auto cached = fetch(config, 600.0);
  EXPECT_TRUE(cached.ok);
  EXPECT_TRUE(cached.fromCache);
  activate(config);
  EXPECT_EQ(config.getLong("v"), 1);

  // One second beyond the 600 allowed, so the source is read again.
  engine::DeviceClock::advance(601.0);
  auto fresh = fetch(config, 600.0);
  EXPECT_FALSE(fresh.fromCache);
  activate(config);
  EXPECT_EQ(config.getLong("v"), 2);
}

TEST_F(RemoteConfigTest, AFailedFetchKeepsWhatWasActiveAndSaysWhy) {
  RemoteConfig config;
  config.setDefaults({{"v", std::int32_t{0}}});
  publish(R"({"v": 7})");
  fetch(config, 0.0);
  activate(config);

  // A null setting leaves the source alone and lets the published text cause the failure. In the
  // last two rows the text is valid and the setting is at fault.
  struct Case {
    std::string source;
    json setting;
    std::string error;
  } cases[] = {
      {"{not json", nullptr, "is not valid JSON"},
      {"[1, 2]", nullptr, "must hold a JSON object"},
      {R"({"v": null})", nullptr, "configuration value 'v' must be a boolean, a number or text"},
      {R"({"v": {"nested": 1}})", nullptr, "configuration value 'v'"},
      {R"({"v": 8})", 42, "setting 'remote_config_source' must be the path of a JSON file"},
      {R"({"v": 8})", "https://example.com/config", "only a JSON file can be"},
  };
  for (const auto& c : cases) {
    publish(c.source);
    if (!c.setting.is_null()) engine::Settings::set("remote_config_source", c.setting);
    auto r = fetch(config, 0.0);
    EXPECT_FALSE(r.ok) << c.source;
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    EXPECT_EQ(config.info().lastStatus, FetchStatus::Failure);
    // A failed fetch stages nothing, so there is nothing new to activate.
    EXPECT_FALSE(activate(config));
    // The value 7 comes from the good fetch. Seeing 0 would mean the active set was lost, and 8
    // that a refused source was used.
    EXPECT_EQ(config.getLong("v"), 7) << c.source;
    engine::Settings::reload();
  }
  EXPECT_TRUE(logged("remote config: fetch failed"));
}

// A source file that does not exist counts as an empty set and not as a failed fetch.
TEST_F(RemoteConfigTest, NoPublishedValuesLeavesTheDefaults) {
  RemoteConfig config;
  config.setDefaults({{"v", std::int32_t{3}}});
  auto r = fetch(config, 0.0);
  EXPECT_TRUE(r.ok) << r.error;
  activate(config);
  EXPECT_EQ(config.getLong("v"), 3);
  EXPECT_EQ(config.getValue("v").source(), ValueSource::Default);
}

TEST_F(RemoteConfigTest, ActivatedValuesAndTheCacheSurviveARestart) {
  std::filesystem::path other = dir / "elsewhere.json";
  engine::Settings::set("remote_config_source", other.string());  // an absolute path
  writeFile(other, R"({"v": "kept"})");
  {
    // This object is gone before the next is built, so what follows is read from the stored state.
    RemoteConfig config;
    fetch(config, 0.0);
    activate(config);
  }
  RemoteConfig restarted;
  EXPECT_EQ(restarted.getString("v"), "kept") << "no defaults or fetch needed";
  EXPECT_EQ(restarted.info().lastStatus, FetchStatus::Success);
  writeFile(other, R"({"v": "new"})");
  // The clock has not moved, so the earlier fetch is still within the hour and the new file is not
  // read.
  EXPECT_TRUE(fetch(restarted, 3600.0).fromCache) << "the fetch time is kept too";

  // Active values are stored as text, so the number 5 marks the file as damaged and it is set
  // aside instead of being converted.
  writeFile(dir / "remote_config_state.json", R"({"active": {"v": 5}})");
  RemoteConfig damaged;
  EXPECT_EQ(damaged.getString("v"), "");
  EXPECT_TRUE(logged("\"active.v\" must be text"));
  EXPECT_TRUE(std::filesystem::exists(dir / "remote_config_state.json.rejected"));
}

TEST_F(RemoteConfigTest, ServedValuesStandInForTheSourceOnce) {
  RemoteConfig config;
  publish(R"({"v": "file"})");
  // The served set is used by one fetch only; the one after it reads the file again.
  config.serveNextFetch(json{{"v", "served"}, {"flag", true}});
  fetch(config, 0.0);
  activate(config);
  EXPECT_EQ(config.getString("v"), "served");
  EXPECT_TRUE(config.getBool("flag"));
  fetch(config, 0.0);
  activate(config);
  EXPECT_EQ(config.getString("v"), "file");
  EXPECT_FALSE(config.getBool("flag")) << "a fetch replaces the whole set";
  // Bad served values are refused at this call, not when the next fetch would use them.
  EXPECT_THROW(config.serveNextFetch(json{{"v", nullptr}}), std::invalid_argument);
  EXPECT_THROW(config.serveNextFetch(json::array()), std::invalid_argument);
}

// Fetches and activates at its first frame, then logs one value.
class ConfigProbe : public engine::Component {
 protected:
  // Activation is started inside the fetch callback because it needs the fetched values to be
  // there, and the log line waits for the activation in turn.
  void onFirstRun() override {
    RemoteConfig::defaultInstance().fetch(0.0, [](const FetchResult&) {
      RemoteConfig::defaultInstance().activate([](bool) {
        engine::Log::line("probe: bonus=" +
                          std::to_string(RemoteConfig::defaultInstance().getLong("bonus")));
      });
    });
  }
};

TEST_F(RemoteConfigTest, ScenarioKeySuppliesTheServerValues) {
  registerCloudScenarioSteps();
  // The scene has to be registered before the run, since the scenario names it as its start scene.
  engine::SceneRegistry::add(42, "ConfigProbe", [](engine::Scene& s) {
    s.createObject("Probe").addComponent<ConfigProbe>();
  });
  host::RunOptions options;
  options.dataDir = dir / "run";
  options.fresh = true;
  // The 250 under "remote_config" reaches the probe by way of the default instance, a fetch and an
  // activation, and the step waits up to its timeout for the log line.
  auto ok = host::runScenario(json::parse(R"({"remote_config": {"bonus": 250}, "start_scene":
      "ConfigProbe", "steps": [{"until": {"k": "log", "text": "probe: bonus=250"}, "timeout": 1}]})"),
                              options);
  EXPECT_TRUE(ok.ok) << ok.error;
  // The key is checked even though the scenario has no steps, and the error names the value and
  // the type that was found.
  auto bad = host::runScenario(json::parse(R"({"remote_config": {"bonus": [1]}})"), options);
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.error,
            "scenario: remote_config: configuration value 'bonus' must be a boolean, a number "
            "or text, not array");
}

}  // namespace
}  // namespace glimora::cloud
