// The mixed sound of whole shows, as `run-scenario --audio` records it: the master bus never
// clips while the bangs stay loud, fuses and climbs are heard, a bang is not cut short when
// its cracker is removed, the wheel and the fountain sound different, and selecting the
// sparkler makes no sound.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/cloud/Json.h"
#include "platform/fx/WavFile.h"
#include "platform/media/mp4_probe.h"
#include "support/SoundMeasures.h"

namespace glimora::testing {
namespace {

namespace fs = std::filesystem;

// One recorded run: its mix (mono, the louder channel's sample) and its trace.
struct Show {
  // Stays 0 when the WAV cannot be read, so each test asserts that it is above 0 before it
  // measures anything.
  int rate = 0;
  std::vector<float> mono;
  std::vector<Json> trace;

  // Times are seconds from the start of the mix and become sample indices: at a rate of 48000,
  // `span(0.5, 1.0)` holds 24000 samples from index 24000. Both ends are clamped to the recording,
  // so a window that runs past its end comes back shorter. The view points into `mono` and lives
  // only as long as it stays unchanged.
  std::span<const float> span(double from, double to) const {
    const auto a = std::min(mono.size(), static_cast<std::size_t>(std::max(from, 0.0) * rate));
    const auto b = std::min(mono.size(), static_cast<std::size_t>(std::max(to, 0.0) * rate));
    // A reversed window gives an empty span; without the check the unsigned `b - a` would wrap
    // round.
    return std::span<const float>(mono).subspan(a, b > a ? b - a : 0);
  }
  // Scene or audio time of the first trace event whose fields include all of `fields`.
  double when(const Json& fields, const char* clock = "t") const {
    for (const Json& e : trace) {
      bool all = true;
      for (auto& [key, value] : fields.items()) {
        // A string `source` matches by its beginning, other fields by equality. "Rocket_0/Burst"
        // therefore does not pick up "MultiRocket_0/Burst", which only contains it further in.
        const bool prefix = value.is_string() && key == "source";
        if (!e.contains(key) ||
            (prefix ? !e[key].get<std::string>().starts_with(value.get<std::string>())
                    : e[key] != value)) {
          all = false;
          break;
        }
      }
      if (all) return e[clock].get<double>();
    }
    // The failure does not stop the test: the caller goes on with time 0.
    ADD_FAILURE() << "no event " << fields.dump();
    return 0.0;
  }
  double at(const Json& fields) const { return when(fields, "at"); }
};

// Runs the program once per scenario and process, and later calls get the stored result.
// References stay valid as more shows are added, since a `std::map` does not move its elements.
const Show& record(const std::string& scenario) {
  static std::map<std::string, Show> shows;
  if (auto it = shows.find(scenario); it != shows.end()) return it->second;
  const fs::path dir =
      fs::temp_directory_path() / ("glimora-show-" + std::to_string(::getpid()) + "-" + scenario);
  // A folder left by an earlier process with the same id would otherwise mix its files into this
  // run.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = fs::path(GLIMORA_SCENARIOS) / (scenario + ".json");
  const std::string out =
      runCommand("env -u DISPLAY -u WAYLAND_DISPLAY " + quoted(GLIMORA_BINARY) + " run-scenario " +
                 quoted(file) + " --data-dir " + quoted(dir / "data") + " --fresh --audio " +
                 quoted(dir / "mix.wav") + " --trace " + quoted(dir / "trace.jsonl") +
                 " 2>&1; echo \"exit $?\"");
  // The `ASSERT_` macros need a function returning void, so a failed run is noted here and the
  // code carries on.
  EXPECT_NE(out.find("exit 0"), std::string::npos) << out;
  Show& show = shows[scenario];
  auto wav = fx::readWav(dir / "mix.wav");
  EXPECT_TRUE(wav) << (wav ? std::string() : wav.message());
  if (wav) {
    show.rate = wav->sampleRate;
    const int ch = wav->channels;
    for (std::int64_t f = 0; f < wav->frames(); ++f) {
      // Keeps the sample furthest from zero with its sign: channels at 0.3 and -0.5 give -0.5. An
      // average would hide clipping in a single channel.
      float loud = 0.0f;
      for (int c = 0; c < ch; ++c) {
        const float v = wav->samples[f * ch + c];
        if (std::abs(v) > std::abs(loud)) loud = v;
      }
      show.mono.push_back(loud);
    }
  }
  std::ifstream lines(dir / "trace.jsonl");
  for (std::string line; std::getline(lines, line);)
    show.trace.push_back(Json::parse(line));
  fs::remove_all(dir);
  return show;
}

// Together the limits put the peak between about 0.50 and 0.89 of full scale.
void expectUnclippedAndLoud(std::span<const float> part, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_LE(dbfs(peakOf(part)), -1.0) << "peak at most -1 dBFS";
  EXPECT_EQ(longestFullScaleRun(part), 0u);
  EXPECT_GT(dbfs(peakOf(part)), -6.0) << "and still loud";
}

TEST(ShowSound, GroundCrackersFuseBangAndBurningSounds) {
  const Show& show = record("diwali_ground_crackers");
  ASSERT_GT(show.rate, 0);
  EXPECT_LT(dbfs(peakOf(show.span(0.0, 2.0))), -60.0) << "the sparkler is selected in silence";

  const double lit = show.when({{"k", "analytics"}, {"name", "firework_fire_bomb"}});
  const double bang = show.at({{"k", "sound"}, {"op", "play"}, {"clip", "bomb_explosion"}});
  ASSERT_GT(bang - lit, 3.0);
  // Each window ends before the bang, so the bang cannot make a silent fuse pass. The gap of over
  // 3 seconds asserted above gives at least 11 windows.
  for (double t = lit + 0.2; t + 0.25 < bang; t += 0.25)
    EXPECT_GT(dbfs(rmsOf(show.span(t, t + 0.25))), -45.0) << "the fuse hisses at " << t;
  expectUnclippedAndLoud(show.span(bang, bang + 1.0), "the bang");
  EXPECT_GT(dbfs(rmsOf(show.span(bang + 1.2, bang + 1.6))), -55.0)
      << "its tail outlives the bomb's removal";

  const double wheel = show.at({{"k", "sound"}, {"op", "schedule"}, {"clip", "chakri_middle"}});
  const double fountain = show.at({{"k", "sound"}, {"op", "schedule"}, {"clip", "anar_middle"}});
  const double chakri = spectralCentroid(show.span(wheel + 0.5, wheel + 6.0), show.rate);
  const double anar = spectralCentroid(show.span(fountain + 0.5, fountain + 6.0), show.rate);
  EXPECT_GT(chakri, 1.5 * anar) << chakri << " Hz against " << anar << " Hz";
  EXPECT_LE(dbfs(peakOf(show.mono)), -1.0);
  EXPECT_EQ(longestFullScaleRun(show.mono), 0u);
}

TEST(ShowSound, RocketsClimbAudiblyAndTheirBurstsDoNotClip) {
  const Show& show = record("diwali_rockets");
  ASSERT_GT(show.rate, 0);
  const double launch = show.at({{"k", "sound"}, {"op", "play"}, {"source", "Rocket_0/Launch"}});
  const double burst = show.at({{"k", "sound"}, {"op", "play"}, {"source", "Rocket_0/Burst"}});
  // Guards the loop below, which would check nothing if the burst came too soon.
  ASSERT_GT(burst - launch, 2.0);
  for (double t = launch + 0.2; t + 0.4 < burst; t += 0.4)
    EXPECT_GT(dbfs(rmsOf(show.span(t, t + 0.4))), -40.0) << "the climb is heard at " << t;
  const double multi = show.at({{"k", "sound"}, {"op", "play"}, {"source", "MultiRocket_0/Burst"}});
  expectUnclippedAndLoud(show.span(multi, multi + 3.0), "the multi-shot's bursts");
  EXPECT_LE(dbfs(peakOf(show.mono)), -1.0);
  EXPECT_EQ(longestFullScaleRun(show.mono), 0u);
}

TEST(ShowSound, TheDussehraFinaleDoesNotClip) {
  const Show& show = record("dussehra_schedule");
  ASSERT_GT(show.rate, 0);
  const double finale =
      show.at({{"k", "sound"}, {"op", "play"}, {"source", "DussehraFinishRocket/Burst"}});
  // If the recording ends sooner, `span` cuts the 20 seconds at its last sample.
  expectUnclippedAndLoud(show.span(finale, finale + 20.0), "the closing rockets");
  EXPECT_LE(dbfs(peakOf(show.mono)), -1.0);
  EXPECT_EQ(longestFullScaleRun(show.mono), 0u);
}

}  // namespace
}  // namespace glimora::testing
