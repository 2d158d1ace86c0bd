// Audio: the clock that follows scene time, sample-exact starts, what a source does with its
// voices, what the listener hears with distance, pan, pitch and Doppler, the trace, WAV files,
// the sound manager and the generated clips.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "FxFixtures.h"
#include "platform/fx/ClipSynth.h"
#include "platform/fx/WavFile.h"
#include "support/SoundMeasures.h"

namespace glimora::fx::testing {
namespace {

// Checks audio by ticking a scene in virtual time and comparing the mixed samples with values
// worked out by hand. The scene tests create sources on the fixture's scene or a local one, start
// them, tick, and then read a MixCapture, a recorded WAV file or the source's own state. Clips of
// one constant value turn gain into something readable: the output level is the sum of the
// sounding voices, and its edges give start and end frames. A capture has to exist before the
// ticks it is to hear, because frames mixed earlier read as silence. The limiter test drives bare
// mixers without a scene, and the last test measures the generated clips directly.
constexpr int RATE = AudioSystem::OUTPUT_RATE;
using namespace glimora::testing;

// Sources made through source() stay silent until a test starts them: the clip is set only after
// the component has been added, so play-on-awake has nothing to play at that moment. A null clip
// is accepted and gives a source that cannot sound.
struct Audio : FxTest {
  AudioSource& source(const char* name, std::shared_ptr<AudioClip> clip,
                      engine::Vec3 at = engine::Vec3(0.0f)) {
    auto& obj = scene.createObject(name);
    obj.transform().setPosition(at);
    auto& s = obj.addComponent<AudioSource>();
    s.setClip(std::move(clip));
    return s;
  }
  // The process id in the name keeps test processes running side by side from writing over each
  // other's files.
  std::filesystem::path temp(const std::string& name) {
    return std::filesystem::temp_directory_path() /
           ("glimora-fx-" + std::to_string(::getpid()) + "-" + name);
  }
};

// Stores the audio clock as a component sees it in the middle of a tick, one entry per update, so
// seen[i] belongs to tick i.
class ClockReader : public engine::Component {
 public:
  std::vector<double> seen;

 protected:
  void onUpdate() override { seen.push_back(AudioSystem::dspTime()); }
};

TEST_F(Audio, ClockFollowsSceneTimeAndReadsThePreviousFrameDuringUpdates) {
  auto& reader = scene.createObject("Reader").addComponent<ClockReader>();
  source("S", nullptr);  // any effects component gives the scene its systems
  const double steps[] = {1.0 / 60, 1.0 / 60, 0.5, 1.0 / 30, 0.0123};
  double t = 0.0;
  for (double dt : steps) {
    scene.tick(dt);
    t += dt;
    // The expected clock rounds the summed time once instead of adding up rounded ticks. Steps
    // such as 0.0123 s need not be a whole number of frames, and rounding each one would let the
    // error grow with the number of ticks.
    EXPECT_EQ(AudioSystem::clockFrames(), std::llround(t * RATE));
  }
  ASSERT_EQ(reader.seen.size(), 5u);
  // Updates run before the tick's audio is mixed, so the first reading is still 0 and seen[3]
  // holds the sum of the first three steps, 0.5333 s, without the fourth.
  EXPECT_EQ(reader.seen[0], 0.0);
  EXPECT_NEAR(reader.seen[3], 1.0 / 60 + 1.0 / 60 + 0.5, 1.0 / RATE);
}

// The tick lengths are chosen so that the start falls inside a tick. With 0.5 s or 1.3 s the whole
// sound, from 0.3217 s to 0.4217 s, lies within the first tick, so a start rounded to tick
// boundaries would miss the expected frame.
TEST_F(Audio, ScheduledStartLandsOnItsExactFrameHoweverLongTheFrames) {
  for (double dt : {1.0 / 60, 0.5, 1.3}) {
    // A new scene for each tick length starts the audio clock at 0 again, which is why the
    // absolute time 0.3217 can be used in every round.
    engine::Scene s;
    MixCapture mix;
    auto& src = s.createObject("Src").addComponent<AudioSource>();
    src.setClip(constantClip("dc", 0.5f, 0.1));
    src.playScheduled(0.3217);
    EXPECT_TRUE(src.isPlaying()) << "a scheduled source counts as playing";
    for (double t = 0; t < 2.0; t += dt)
      s.tick(dt);
    const std::int64_t start = std::llround(0.3217 * RATE);
    EXPECT_EQ(mix.firstSound(), start) << "frames of " << dt << " s";
    // The clip lasts 0.1 s, or RATE / 10 frames, so the first silent frame is that many after the
    // start. One frame lost or repeated at a tick boundary would shift it.
    EXPECT_EQ(mix.firstSilence(start), start + RATE / 10);
    EXPECT_FLOAT_EQ(mix.left(start), 0.5f);
    EXPECT_FALSE(src.isPlaying());
  }
}

TEST_F(Audio, ASoundScheduledAtTheEndOfAnotherFollowsItWithoutAGap) {
  // The ignition-then-burning pattern: 44.1 kHz clips resampled to the output rate.
  for (double dt : {1.0 / 60, 1.0 / 30, 0.25}) {
    engine::Scene s;
    MixCapture mix;
    auto& start = s.createObject("Start").addComponent<AudioSource>();
    auto& middle = s.createObject("Middle").addComponent<AudioSource>();
    start.setClip(constantClip("ignite", 0.5f, 0.37, 44100));
    middle.setClip(constantClip("burn", 0.25f, 1.0, 44100));
    // One tick before scheduling makes the starting time differ from 0, so the two starts are
    // computed from a running clock, as a component would do it.
    s.tick(dt);
    const double now = AudioSystem::dspTime();
    // The length comes from the sample count and the clip's own rate: 0.37 s at 44100 Hz is 16317
    // samples. Both starts are then derived from the same now, which leaves only the final
    // rounding to a frame between them.
    const double length = double(start.clip()->samples()) / start.clip()->frequency();
    start.playScheduled(now + 0.1);
    middle.playScheduled(now + 0.1 + length);
    for (int i = 0; i < 2.0 / dt; ++i)
      s.tick(dt);
    const std::int64_t a = std::llround((now + 0.1) * RATE);
    const std::int64_t b = std::llround((now + 0.1 + length) * RATE);
    EXPECT_EQ(mix.firstSound(), a);
    // No silent frame between the two (the resampled end may hold its last sample one frame).
    EXPECT_NEAR(double(mix.firstSilence(a)), double(b + RATE), 1.0);
    // The levels are read slightly off the seam, at b - 2 and b + 1, so a held or resampled frame
    // right at the boundary does not matter. A gap there is still caught, since firstSilence(a)
    // would stop at it.
    EXPECT_FLOAT_EQ(mix.left(b - 2), 0.5f);
    EXPECT_FLOAT_EQ(mix.left(b + 1), 0.25f);
  }
}

TEST_F(Audio, PlayRestartsOneShotsOverlapAndStopEndsEverything) {
  MixCapture mix;
  auto& src = source("Src", constantClip("dc", 0.2f, 0.5));
  src.playOneShot(src.clip());
  src.playOneShot(src.clip(), 0.5f);
  EXPECT_FALSE(src.isPlaying()) << "one-shots do not count as the source playing";
  scene.tick(0.1);
  // Two one-shots overlap: 0.2 at full volume plus 0.2 * 0.5 gives 0.3.
  EXPECT_FLOAT_EQ(mix.left(100), 0.3f);
  src.play();
  EXPECT_TRUE(src.isPlaying());
  scene.tick(0.1);
  // play() adds its own voice to the one-shots, which last 0.5 s and are still sounding: 0.3 + 0.2
  // = 0.5.
  EXPECT_FLOAT_EQ(mix.left(RATE / 10 + 100), 0.5f);
  src.play();  // from the start again, not a second voice
  scene.tick(0.1);
  // The level stays at 0.5 after the second play(). A second voice would have raised it to 0.7.
  EXPECT_FLOAT_EQ(mix.right(RATE / 5 + 100), 0.5f);
  EXPECT_NEAR(src.time(), 0.1, 1e-9);
  src.stop();
  EXPECT_FALSE(src.isPlaying());
  scene.tick(0.1);
  // The one-shots would have run on to 0.5 s, so silence between 0.3 s and 0.4 s shows that stop()
  // ends them as well as the main voice.
  EXPECT_EQ(mix.peak(3 * RATE / 10, 4 * RATE / 10), 0.0f);

  src.play();
  run(0.6, 0.1);
  EXPECT_FALSE(src.isPlaying()) << "a clip that does not loop ends";
  src.setLoop(true);
  src.play();
  run(1.2, 0.1);
  EXPECT_TRUE(src.isPlaying());
  // Looping wraps the position: 1.2 s less two full passes of 0.5 s leaves 0.2 s. The tolerance
  // absorbs the rounding of the summed ticks.
  EXPECT_NEAR(src.time(), 0.2, 1e-6) << "1.2 s into a 0.5 s loop";
}

TEST_F(Audio, PlayOnAwakeFollowsActivationAndDisablingStops) {
  auto clip = constantClip("hum", 0.1f, 5.0);
  // The template adds the component before it sets the clip, so play-on-awake has to wait until
  // the builder has finished. Starting inside addComponent would find no clip.
  engine::ObjectTemplate tpl{
      "Hum", [clip](engine::SceneObject& root) { root.addComponent<AudioSource>().setClip(clip); }};
  auto& obj = scene.instantiate(tpl);
  auto& src = *obj.getComponent<AudioSource>();
  EXPECT_TRUE(src.isPlaying()) << "plays on awake once the template is built";
  obj.setActive(false);
  EXPECT_FALSE(src.isPlaying());
  obj.setActive(true);
  EXPECT_TRUE(src.isPlaying());
  // With play-on-awake off, disabling still stops the voice but enabling does not bring it back.
  // Above, the same round trip through setActive restarted it.
  src.setPlayOnAwake(false);
  src.setEnabled(false);
  EXPECT_FALSE(src.isPlaying());
  src.setEnabled(true);
  EXPECT_FALSE(src.isPlaying());
  // Looping matters here: a destroyed source lets a sound that ends by itself play out, and this
  // clip lasts 5 s, so a voice left over would not prove anything. A loop would never end, so it
  // has to go. The source can still be used after destroy() because removal waits for the tick.
  src.setLoop(true);
  scene.destroy(obj);
  src.play();
  scene.tick(0.1);
  EXPECT_EQ(AudioSystem::mixer().voiceCount(), 0u) << "a destroyed source leaves no loop";
}

// The levels 0.25, 0.125 and 0.5 are picked so that the sum tells which voices sound: 0.625 is two
// bangs and the fuse, 0.5 the bangs alone. The fuse sits on a child object, so the test also
// covers destruction reaching children.
TEST_F(Audio, ADestroyedSourceLetsWhatItStartedPlayOutAndEndsTheRest) {
  MixCapture mix;
  auto& obj = scene.createObject("Bomb");
  auto& bang = obj.addComponent<AudioSource>();
  bang.setClip(constantClip("bang", 0.25f, 0.5));
  auto& fuse = scene.createObject("Fuse", &obj.transform()).addComponent<AudioSource>();
  fuse.setClip(constantClip("fuse", 0.125f, 0.1));
  fuse.setLoop(true);
  auto& later = obj.addComponent<AudioSource>();
  later.setClip(constantClip("later", 0.5f, 0.1));
  bang.playOneShot(bang.clip());
  bang.play();
  fuse.play();
  scene.tick(0.1);
  EXPECT_NEAR(mix.left(RATE / 20), 0.625f, 1e-6) << "bang twice and the fuse's loop";
  later.playScheduled(0.3);
  // destroy() is called at 0.1 s, but the object is removed at the end of the next tick, after
  // that tick's audio. The fuse is therefore heard up to 0.2 s and gone right after it.
  scene.destroy(obj);
  run(0.7, 0.1);
  // Both bangs go on to their end at 0.5 s; the loop and the start still to come do not.
  EXPECT_NEAR(mix.left(RATE / 5 - 10), 0.625f, 1e-6) << "until the removal";
  EXPECT_NEAR(mix.left(RATE / 5 + 10), 0.5f, 1e-6);
  EXPECT_NEAR(mix.left(RATE * 3 / 10 + 10), 0.5f, 1e-6) << "no later start at 0.3 s";
  // The bangs began at 0 and last 0.5 s, so the first silent frame is RATE / 2, just as if the
  // source had lived on.
  EXPECT_EQ(mix.firstSilence(RATE / 10), RATE / 2);
  EXPECT_EQ(AudioSystem::mixer().voiceCount(), 0u);
}

TEST_F(Audio, DistanceRollOffAndPanShapeWhatTheListenerHears) {
  // The keys are distance in metres against gain. The flat tangents at the first and last key let
  // the curve leave 1 and arrive at 0 level, and the cases that use it sample at the keys or
  // before the first one.
  AnimationCurve realistic{{20, 1}, {77.5f, 0.35f}, {250, 0}};
  realistic.setFlatTangents(0);
  realistic.setFlatTangents(2);
  realistic.smoothTangents(1, 0.025f);
  struct Case {
    RolloffMode mode;
    float min, max;
    engine::Vec3 at;
    float spread;
    float left, right;
  };
  // Logarithmic gain is min / distance, with the distance held between min and max: 1 / 4 = 0.25
  // at 4 m, and 1 / 500 = 0.002 at 1000 m. Linear gain is (max - distance) / (max - min), so (10 -
  // 6) / (10 - 2) = 0.5. For a source straight to the right, a spread of 0 leaves the left ear
  // silent, 60 degrees gives it 1 - cos(30°), about 0.134, and 180 makes both ears equal.
  const Case cases[] = {
      {RolloffMode::Logarithmic, 1, 500, {0, 0, 0.5f}, 0, 1, 1},
      {RolloffMode::Logarithmic, 1, 500, {0, 0, 4}, 0, 0.25f, 0.25f},
      {RolloffMode::Logarithmic, 1, 500, {0, 0, 1000}, 0, 0.002f, 0.002f},
      {RolloffMode::Linear, 2, 10, {0, 0, 6}, 0, 0.5f, 0.5f},
      {RolloffMode::Linear, 2, 10, {0, 0, 12}, 0, 0, 0},
      {RolloffMode::Custom, 20, 250, {0, 0, 10}, 0, 1, 1},
      {RolloffMode::Custom, 20, 250, {0, 0, 77.5f}, 0, 0.35f, 0.35f},
      {RolloffMode::Custom, 20, 250, {0, 0, 250}, 0, 0, 0},
      {RolloffMode::Logarithmic, 1, 500, {1, 0, 0}, 0, 0, 1},  // to the right
      {RolloffMode::Logarithmic, 1, 500, {-1, 0, 0}, 180, 1, 1},
      {RolloffMode::Logarithmic, 1, 500, {1, 0, 0}, 60, 1 - std::cos(glm::radians(30.0f)), 1},
  };
  for (const Case& c : cases) {
    engine::Scene s;
    MixCapture mix;
    s.createObject("Ears").addComponent<AudioListener>();
    auto& obj = s.createObject("Src");
    obj.transform().setPosition(c.at);
    auto& src = obj.addComponent<AudioSource>();
    // At half scale, below where the master limiter starts.
    src.setClip(constantClip("dc", 0.5f, 1.0));
    src.setSpatialBlend(1.0f);
    src.setMinDistance(c.min);
    src.setMaxDistance(c.max);
    src.setRolloffMode(c.mode);
    // Set in every case, though just the Custom ones use it: on a source, storing a curve leaves
    // the roll-off mode as it was.
    src.setCustomRolloffCurve(realistic);
    src.setSpread(c.spread);
    src.play();
    s.tick(0.1);
    EXPECT_NEAR(mix.left(1000), 0.5f * c.left, 1e-4) << "at z " << c.at.z << " x " << c.at.x;
    EXPECT_NEAR(mix.right(1000), 0.5f * c.right, 1e-4) << "at z " << c.at.z << " x " << c.at.x;
  }
}

TEST_F(Audio, ListenerOrientationAndVolumeApply) {
  MixCapture mix;
  auto& ears = scene.createObject("Ears");
  ears.addComponent<AudioListener>();
  ears.transform().setRotation(engine::euler(0, 180, 0));  // facing -z: +x is on its left
  auto& src = source("Src", constantClip("dc", 1.0f, 1.0), {3, 0, 0});
  src.setSpatialBlend(1.0f);
  // The source is 3 m away, inside the 5 m minimum, so distance takes nothing off and the 0.5
  // expected on the left is the listener volume alone.
  src.setMinDistance(5.0f);
  AudioListener::setVolume(0.5f);
  src.play();
  scene.tick(0.1);
  EXPECT_NEAR(mix.left(10), 0.5f, 1e-5);
  EXPECT_NEAR(mix.right(10), 0.0f, 1e-5);
}

TEST_F(Audio, PitchAndDopplerChangeHowFastTheClipPlays) {
  MixCapture mix;
  auto& fast = source("Fast", constantClip("dc", 0.5f, 0.5));
  fast.setPitch(2.0f);
  fast.play();
  run(0.5, 0.05);
  EXPECT_EQ(mix.firstSilence(0), RATE / 4) << "twice as fast: a 0.5 s clip lasts 0.25 s";

  // A source closing in at a tenth of the speed of sound plays 1/0.9 times as fast.
  scene.createObject("Ears").addComponent<AudioListener>();
  for (float level : {1.0f, 0.0f}) {
    auto& src = source("Moving", constantClip("hum", 0.1f, 10.0), {0, 0, 200});
    src.setSpatialBlend(1.0f);
    src.setDopplerLevel(level);
    src.play();
    // The source is heard standing still for one tick first, so the measured second starts with a
    // voice already running.
    scene.tick(0.1);
    const double before = src.time();
    for (int i = 0; i < 10; ++i) {
      // 3.43 m per 0.1 s is 34.3 m/s, a tenth of 343 m/s. Ten such ticks make one second, in which
      // the clip advances 1 / (1 - 0.1), about 1.11 s, or exactly 1 s when the Doppler level is 0.
      // The clip is 10 s long, so it neither ends nor wraps meanwhile.
      src.transform().setPosition(src.transform().position() - engine::Vec3(0, 0, 3.43f));
      scene.tick(0.1);
    }
    const double expected = level > 0 ? 1.0 / 0.9 : 1.0;
    EXPECT_NEAR(src.time() - before, expected, 0.01) << "Doppler level " << level;
    scene.destroy(src.object());
  }
}

TEST_F(Audio, TraceTellsPlaysSchedulesAndStops) {
  std::vector<nlohmann::json> events;
  int sink = engine::Trace::addSink([&](const nlohmann::json& e) {
    if (e["k"] == "sound") events.push_back(e);
  });
  auto& src = source("Fuse", constantClip("fizz", 0.1f, 2.0));
  scene.tick(0.5);
  src.play();
  src.playScheduled(AudioSystem::dspTime() + 0.25);
  src.stop();
  src.stop();  // nothing sounds: not traced again
  src.playOneShot(src.clip());
  // The sink holds a reference to the local events, so it is removed before the assertion below,
  // which may leave the test early.
  engine::Trace::removeSink(sink);
  // Four events for five calls: the second stop() adds none, and neither does playScheduled()
  // taking over from the voice that play() had started.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0]["op"], "play");
  EXPECT_EQ(events[0]["source"], "Fuse");
  EXPECT_EQ(events[0]["clip"], "fizz");
  EXPECT_EQ(events[0]["at"], 0.5);
  EXPECT_EQ(events[1]["op"], "schedule");
  // A schedule is traced with the time at which it will sound, 0.5 + 0.25, not the time of the
  // call.
  EXPECT_EQ(events[1]["at"], 0.75);
  EXPECT_EQ(events[2]["op"], "stop");
  EXPECT_EQ(events[3]["oneshot"], true);
}

TEST_F(Audio, BadClipsAndSettingsAreRefusedWithTheirReason) {
  struct Case {
    int channels, rate;
    std::vector<float> data;
    const char* reason;
  };
  const Case cases[] = {{3, 44100, {0, 0, 0}, "1 or 2 channels"},
                        {1, 0, {0}, "sample rate"},
                        {2, 44100, {0, 0, 0}, "multiple of the channels"},
                        {1, 44100, {0, NAN}, "sample 1 is not finite"}};
  for (const Case& c : cases) {
    try {
      AudioClip clip("bad", c.channels, c.rate, c.data);
      ADD_FAILURE() << c.reason;
    } catch (const std::invalid_argument& e) {
      // The message has to name the clip as well as the reason, so that a bad asset can be found
      // from the log alone.
      EXPECT_NE(std::string(e.what()).find("'bad'"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
  auto& src = source("Src", nullptr);
  EXPECT_THROW(src.setVolume(NAN), std::invalid_argument);
  EXPECT_THROW(src.playScheduled(INFINITY), std::invalid_argument);
  // A finite volume out of range is clamped to 1, unlike NaN above, which throws.
  src.setVolume(3.0f);
  EXPECT_EQ(src.volume(), 1.0f);
  src.setMinDistance(30.0f);
  src.setMaxDistance(10.0f);
  EXPECT_EQ(src.maxDistance(), 30.0f) << "the maximum never falls below the minimum";
  src.play();  // no clip: logged, nothing happens
  EXPECT_FALSE(src.isPlaying());
}

TEST_F(Audio, WavFilesRoundTripAndMalformedOnesAreRefused) {
  std::vector<float> samples;
  for (int i = 0; i < 200; ++i)
    samples.push_back(std::sin(i * 0.1f) * 0.8f);
  auto file = temp("roundtrip.wav");
  ASSERT_TRUE(writeWav(file, samples, 2, 22050));
  WavData back = readWav(file).value();
  EXPECT_EQ(back.channels, 2);
  EXPECT_EQ(back.sampleRate, 22050);
  ASSERT_EQ(back.samples.size(), samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i)
    EXPECT_NEAR(back.samples[i], samples[i], 1e-4);
  auto clip = AudioClip::fromWav(file, "loaded");
  ASSERT_TRUE(clip) << clip.message();
  // samples() counts per channel: 200 interleaved values in 2 channels are 100.
  EXPECT_EQ((*clip)->samples(), 100);

  auto bytes = [&](const std::string& name, const std::string& content) {
    auto p = temp(name);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // anyone reads the path.
    std::ofstream(p, std::ios::binary) << content;
    return p;
  };
  std::ifstream in(file, std::ios::binary);
  std::string good((std::istreambuf_iterator<char>(in)), {});
  std::string twelveBit = good;
  // In the standard WAV layout the bits per sample are stored at byte 34, so this changes the
  // sample format and nothing else.
  twelveBit[34] = 12;
  struct Case {
    std::string content;
    const char* reason;
  };
  // The cuts follow the same layout. 36 bytes hold the RIFF header and the format chunk (12 + 24)
  // but no data chunk, while 60 bytes reach 16 bytes past the 44-byte header, fewer than the data
  // chunk announces.
  const Case cases[] = {{"hello, not audio", "not a WAV file"},
                        {good.substr(0, 36), "no data chunk"},
                        {good.substr(0, 60), "data chunk is truncated"},
                        {twelveBit, "unsupported sample format"}};
  int n = 0;
  for (const Case& c : cases) {
    auto p = bytes("bad" + std::to_string(n++) + ".wav", c.content);
    auto read = readWav(p);
    ASSERT_FALSE(read) << c.reason;
    EXPECT_NE(read.message().find(c.reason), std::string::npos) << read.message();
    EXPECT_NE(read.message().find(p.string()), std::string::npos) << read.message();
  }
  EXPECT_FALSE(readWav(temp("missing.wav")));
  EXPECT_FALSE(AudioClip::fromWav(temp("missing.wav"), "missing"));
  Status unwritable = AudioSystem::startRecording("/no/such/folder/out.wav");
  ASSERT_FALSE(unwritable);
  EXPECT_NE(unwritable.message().find("/no/such/folder/out.wav"), std::string::npos);
  // A failed start must not leave the system in the recording state.
  EXPECT_FALSE(AudioSystem::isRecording());
}

TEST_F(Audio, RecordingWritesTheWholeMixedSession) {
  auto file = temp("session.wav");
  ASSERT_TRUE(AudioSystem::startRecording(file));
  auto& src = source("Blip", constantClip("blip", 0.5f, 0.01));
  src.playScheduled(0.5);
  run(1.0, 1.0 / 60);
  ASSERT_TRUE(AudioSystem::stopRecording());
  WavData wav = readWav(file).value();
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.sampleRate, RATE);
  // Sixty ticks of 1/60 s must give exactly one second of frames, including the silence before and
  // after the blip.
  EXPECT_EQ(wav.frames(), RATE);
  std::int64_t first = -1;
  for (std::int64_t f = 0; f < wav.frames() && first < 0; ++f) {
    if (wav.samples[f * 2] != 0.0f) first = f;
  }
  EXPECT_EQ(first, RATE / 2);
  EXPECT_NEAR(wav.samples[first * 2], 0.5f, 1e-4);
  EXPECT_NEAR(AudioSystem::peakLevel(0.5, 0.52), 0.5f, 1e-6);
  // The window ends at 0.49 s, short of the blip at 0.5 s, so even one early frame would make the
  // peak non-zero.
  EXPECT_EQ(AudioSystem::peakLevel(0.0, 0.49), 0.0f);
}

TEST_F(Audio, SoundManagerPreparesFollowsAndIgnoresDuplicatesWhenAsked) {
  MixCapture mix;
  scene.createObject("Ears").addComponent<AudioListener>();
  auto clip = constantClip("bang", 0.3f, 1.0);
  auto& burst = scene.createObject("Burst");
  burst.transform().setPosition({0, 0, 10});
  SoundHandle a = SoundManager::prepareSound(clip, 1.2f, false, &burst);
  EXPECT_FALSE(a.isPlaying());
  a.setVolume(1)
      .setMinDistance(20)
      .setMaxDistance(250)
      .setSpatialBlend(1)
      .setSpread(60)
      .setDopplerLevel(0)
      .setPitch(1)
      .setCustomRolloff(AnimationCurve::linear(20, 1, 250, 0));
  // On a handle, setting a custom curve also switches the roll-off mode to Custom.
  EXPECT_EQ(a.settings().rolloffMode, RolloffMode::Custom);
  EXPECT_EQ(a.settings().maxDistance, 250.0f);
  scene.tick(0.1);
  EXPECT_EQ(mix.peak(0, mix.frames()), 0.0f) << "nothing sounds before play";

  EXPECT_TRUE(SoundManager::ignoreDuplicateSounds());
  // The same clip on the same object gives back the existing sound even though the volume asked
  // for differs, 1 against 1.2.
  EXPECT_TRUE(SoundManager::prepareSound(clip, 1, false, &burst) == a);
  SoundManager::setIgnoreDuplicateSounds(false);
  SoundHandle b = SoundManager::prepareSound(clip, 1, false, &burst);
  EXPECT_FALSE(b == a);
  b.setMinDistance(20).setMaxDistance(250).setCustomRolloff(AnimationCurve::linear(20, 1, 250, 0));
  a.play();
  b.play();
  scene.tick(0.1);
  const std::int64_t f = RATE / 10 + 10;
  EXPECT_NEAR(mix.left(f), 0.6f, 1e-4) << "two copies overlap at full volume inside 20 m";

  // The sound follows its object: at 135 m the linear roll-off halves it.
  burst.transform().setPosition({0, 0, 135});
  scene.tick(0.1);
  // At 135 m the curve gives (250 - 135) / (250 - 20) = 0.5, so the two copies drop from 0.6 to
  // 0.3.
  EXPECT_NEAR(mix.left(2 * RATE / 10 + 10), 0.3f, 1e-3);

  // A playing sound outlives its handles; a prepared one that never played does not.
  a = SoundHandle();
  b = SoundHandle();
  EXPECT_EQ(SoundManager::liveSounds(), 2u);
  { SoundHandle unplayed = SoundManager::prepareSound(clip, 1, false); }
  EXPECT_EQ(SoundManager::liveSounds(), 2u);
  run(1.0, 0.1);
  EXPECT_EQ(SoundManager::liveSounds(), 0u);

  EXPECT_THROW(SoundHandle().play(), std::logic_error);
  EXPECT_THROW(SoundManager::prepareSound(nullptr, 1, false), std::invalid_argument);
}

TEST_F(Audio, GeneratedClipsAreDeterministicRealAndLoopCleanly) {
  auto a = explosionThump("x", 1.5, 7), b = explosionThump("x", 1.5, 7),
       c = explosionThump("x", 1.5, 8);
  EXPECT_EQ(a->samples(), std::llround(1.5 * SYNTH_RATE));
  EXPECT_EQ(a->frequency(), SYNTH_RATE);
  // The same last argument must reproduce the clip sample for sample, and another value must
  // change it.
  EXPECT_TRUE(std::equal(a->data().begin(), a->data().end(), b->data().begin()));
  EXPECT_FALSE(std::equal(a->data().begin(), a->data().end(), c->data().begin()));
  float peak = 0;
  for (float v : a->data())
    peak = std::max(peak, std::abs(v));
  EXPECT_NEAR(peak, 1.0f, 1e-6);

  // A fizz loop's seam is no bigger a step than its typical neighbouring samples.
  auto fizz = fizzLoop("fizz", 1.0, 3);
  auto d = fizz->data();
  double meanStep = 0;
  for (std::size_t i = 1; i < d.size(); ++i)
    meanStep += std::abs(d[i] - d[i - 1]);
  meanStep /= double(d.size() - 1);
  EXPECT_LT(std::abs(d.back() - d.front()), 4 * meanStep);

  auto paths = registerDefaultClips();
  EXPECT_EQ(paths.size(), 23u);
  auto bomb = engine::Resources::load<AudioClip>("Audio/bomb_explosion");
  ASSERT_TRUE(bomb);
  EXPECT_GT(bomb->length(), 1.0);
  // The folder belongs to the resource path only; the clip's own name leaves it out.
  EXPECT_EQ(bomb->name(), "bomb_explosion");
  EXPECT_THROW(noiseBurst("n", 0.0, 1), std::invalid_argument);
  EXPECT_THROW(tone("t", 440, 1.0, 0.5f, 100), std::invalid_argument);
}

// Mixes `mixer` to `seconds` in blocks of `block` frames and returns the left channel.
std::vector<float> mixLeft(AudioMixer& mixer, double seconds, std::int64_t block) {
  std::vector<float> left, out;
  const auto total = static_cast<std::int64_t>(seconds * mixer.sampleRate());
  while (mixer.clock() < total) {
    // The last block is cut to what is left, so the result has exactly `total` frames for any
    // block size. The loop relies on mix() moving the clock forward.
    mixer.mix(std::min(block, total - mixer.clock()), out);
    // The output is interleaved stereo, so even indices are the left channel.
    for (std::size_t k = 0; k < out.size(); k += 2)
      left.push_back(out[k]);
  }
  return left;
}

TEST(AudioLimiter, APileOfBangsStaysBelowTheCeilingUnclippedAndLoudAndQuietPassesUntouched) {
  // Quiet for 0.5 s, then five bangs at once, then quiet again once they are over.
  auto setUp = [](AudioMixer& m) {
    auto e = std::make_shared<AudioEmitter>();
    m.start(constantClip("quiet", 0.5f, 0.5), e, 0);
    for (std::uint32_t k = 0; k < 5; ++k)
      m.start(boom("bang", 1.0, 40 + k), e, RATE / 2);
    m.start(constantClip("quiet", 0.5f, 0.5), e, 3 * RATE);
  };
  AudioMixer mixer(RATE), again(RATE);
  setUp(mixer);
  setUp(again);
  const auto left = mixLeft(mixer, 3.5, 1000);
  const std::span<const float> all(left);
  EXPECT_EQ(peakOf(all.first(RATE / 2)), 0.5f);
  // With the peak above and the minimum here both exactly 0.5, no sample of the quiet part was
  // altered, not even just before the bangs.
  EXPECT_EQ(*std::min_element(left.begin(), left.begin() + RATE / 2), 0.5f) << "untouched";
  const auto bangs = all.subspan(RATE / 2, RATE);
  EXPECT_LE(peakOf(bangs), AudioMixer::LIMIT_CEILING) << "at most -1 dBFS";
  EXPECT_GE(peakOf(bangs), AudioMixer::LIMIT_THRESHOLD) << "still loud";
  // Staying under the ceiling could be had by muting everything, so the first quarter second must
  // also keep an RMS above -14 dBFS, about 0.2.
  EXPECT_GT(dbfs(rmsOf(bangs.first(RATE / 4))), -14.0) << "not turned right down";
  EXPECT_EQ(longestFullScaleRun(all), 0u);
  EXPECT_NEAR(left[3 * RATE + RATE / 4], 0.5f, 1e-3) << "the gain has come back";
  // Exact equality, where the check at 3.25 s allows 1e-3: the gain must return fully to 1 rather
  // than creep towards it.
  EXPECT_EQ(left.back(), 0.5f) << "and come to rest";
  // The gain carries over from one mixed block to the next.
  EXPECT_EQ(mixLeft(again, 3.5, 4096), left);
}

TEST(GeneratedClips, EachFireworkHasASoundOfItsOwn) {
  registerDefaultClips();
  auto clip = [](const char* name) {
    auto c = engine::Resources::load<AudioClip>(std::string("Audio/") + name);
    EXPECT_TRUE(c) << name;
    return c;
  };
  // Returns a view into the clip's samples, from and to in seconds, so the clip must outlive it.
  auto part = [](const std::shared_ptr<AudioClip>& c, double from, double to) {
    return c->data().subspan(std::size_t(from * c->frequency()),
                             std::size_t((to - from) * c->frequency()));
  };
  // The wheel's hiss sits well above the fountain's dark rush.
  const auto chakri = clip("chakri_middle"), anar = clip("anar_middle");
  const double wheel = spectralCentroid(chakri->data(), SYNTH_RATE);
  const double fountain = spectralCentroid(anar->data(), SYNTH_RATE);
  EXPECT_GT(wheel, 1.8 * fountain) << wheel << " Hz against " << fountain << " Hz";
  EXPECT_GT(bandShare(anar->data(), SYNTH_RATE, 0, 1000), 0.4);
  // The wheel pulses as it turns: its level over 20 ms swings through a turn.
  std::vector<double> levels;
  // Steps through the first second in windows of 20 ms that do not overlap. The loudest must be
  // more than twice the quietest, a swing of over 6 dB, which a steady hiss would not show.
  for (double t = 0; t + 0.02 <= 1.0; t += 0.02)
    levels.push_back(rmsOf(part(chakri, t, t + 0.02)));
  EXPECT_GT(*std::max_element(levels.begin(), levels.end()),
            2.0 * *std::min_element(levels.begin(), levels.end()));

  // The fuse is heard and loops without a seam.
  const auto fuse = clip("fuse_hiss");
  EXPECT_GT(dbfs(rmsOf(fuse->data())), -30.0);
  auto d = fuse->data();
  double meanStep = 0;
  for (std::size_t i = 1; i < d.size(); ++i)
    meanStep += std::abs(d[i] - d[i - 1]);
  meanStep /= double(d.size() - 1);
  // The jump from the last sample back to the first is what a listener would hear as a click on
  // each pass. It is measured against the mean step between neighbours, so the limit scales with
  // the clip's own loudness.
  EXPECT_LT(std::abs(d.back() - d.front()), 4 * meanStep);

  // The climbing rocket's whistle rises, and lasts the climb.
  const auto whistle = clip("rocket_launch_01");
  EXPECT_GT(whistle->length(), 2.5);
  // Narrow windows near the start and the end of the climb each give one dominant pitch; the later
  // one must be more than 1.6 times the earlier.
  const double low = strongestFrequency(part(whistle, 0.3, 0.6), SYNTH_RATE);
  const double high = strongestFrequency(part(whistle, 2.2, 2.6), SYNTH_RATE);
  EXPECT_GT(high, 1.6 * low) << low << " Hz rising to " << high << " Hz";

  // A burst: a deep boom first, then a crackling tail of sharp pops.
  const auto burst = clip("firework_explode_01");
  EXPECT_GT(bandShare(part(burst, 0.0, 0.4), SYNTH_RATE, 0, 250), 0.5);
  const auto tail = part(burst, 0.6, 1.6);
  // Peak over RMS tells sharp pops from steady sound: a plain sine gives about 1.4, while sparse
  // clicks over a quiet bed go far higher.
  EXPECT_GT(peakOf(tail) / rmsOf(tail), 5.0);
  EXPECT_THROW(ignition("i", 2.5, 0.5, 1, *fuse, 0.5f), std::invalid_argument) << "too short";
}

}  // namespace
}  // namespace glimora::fx::testing
