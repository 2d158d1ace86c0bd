// Analytics: what an event records (file and trace), what is refused, the collection switch,
// user id and sessions, and the `glimora analytics report` command.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "platform/cloud/Analytics.h"
#include "services_test_support.h"

namespace glimora::cloud {
namespace {

using nlohmann::json;

// Logs analytics events and compares the JSON lines file with the trace, then has the built binary
// report on that file. logEvent() either records an event in both places or returns false and
// records it in neither. lines() reads the file back for the tests that run in process, while
// runGlimora() gives the command's output and exit code. Analytics::reset() stands for a restart:
// it closes the file, and the next event carries on in it.
class AnalyticsTest : public glimora::testing::ServicesTest {
 protected:
  std::vector<json> lines() const {
    std::vector<json> out;
    std::istringstream in(readFile(dir / "analytics.jsonl"));
    // Parsing throws on a damaged line, so tests that tear a line on purpose go through the report
    // command instead. Tests also call this without a reset, which needs each event to be in the
    // file by the time logEvent() returns.
    for (std::string line; std::getline(in, line);)
      out.push_back(json::parse(line));
    return out;
  }
};

TEST_F(AnalyticsTest, AnEventGoesToTheFileAndTheTrace) {
  Analytics::setUserId("device-1");
  EXPECT_TRUE(
      Analytics::logEvent("firework_selected", {{"type", "SingleShotSkyRocket"}, {"position", 2}}));
  EXPECT_TRUE(Analytics::logEvent("DB_Mapping_Response_Time", "totalSeconds", 2.25));
  EXPECT_TRUE(Analytics::logEvent(Analytics::EVENT_LOGIN, "google_login", "success"));
  EXPECT_TRUE(Analytics::logEvent("fire_show_played"));

  auto trace = eventsOfKind("analytics");
  ASSERT_EQ(trace.size(), 4u);
  EXPECT_EQ(trace[0]["name"], "firework_selected");
  EXPECT_EQ(trace[0]["params"], (json{{"type", "SingleShotSkyRocket"}, {"position", 2}}));
  // Comparing JSON numbers treats 2 and 2.0 as equal, so the equality above would miss an integer
  // stored as a float; the type is checked separately.
  EXPECT_TRUE(trace[0]["params"]["position"].is_number_integer());
  EXPECT_TRUE(trace[1]["params"]["totalSeconds"].is_number_float());
  EXPECT_EQ(trace[2]["name"], "login");
  EXPECT_EQ(trace[3]["params"], json::object());

  auto file = lines();
  ASSERT_EQ(file.size(), 4u);
  EXPECT_EQ(file[1]["name"], "DB_Mapping_Response_Time");
  EXPECT_EQ(file[1]["params"]["totalSeconds"], 2.25);
  EXPECT_EQ(file[0]["user_id"], "device-1");
  // Exact equality works only while the device clock stands still between logging and this line.
  EXPECT_EQ(file[0]["ts"], engine::DeviceClock::unixMillis());
  Analytics::setUserId("");
  Analytics::logEvent("after");
  EXPECT_TRUE(lines().back()["user_id"].is_null());
}

TEST_F(AnalyticsTest, MalformedEventsAreRefusedWithTheReason) {
  std::vector<Parameter> tooMany;
  // One parameter more than the 25 allowed, each with a valid and distinct name, so the count is
  // the only thing to refuse.
  for (int i = 0; i < 26; ++i)
    tooMany.emplace_back("p" + std::to_string(i), i);
  struct Case {
    std::string name;
    std::vector<Parameter> params;
    std::string reason;
  } cases[] = {
      {"", {}, "the event name is empty"},
      {"1st_event", {}, "does not start with a letter"},
      {"has space", {}, "other than letters, digits and '_'"},
      {std::string(41, 'a'), {}, "longer than 40 characters"},
      {"ok", {{"bad-name", 1}}, "parameter name 'bad-name'"},
      {"ok", {{"p", 1}, {"p", 2}}, "names parameter 'p' twice"},
      {"ok", {{"p", std::nan("")}}, "not a finite number"},
      {"ok", tooMany, "at most 25"},
  };
  for (const auto& c : cases) {
    // Drops what earlier cases left, so the empty trace below speaks for this case alone.
    events.clear();
    EXPECT_FALSE(Analytics::logEvent(c.name, c.params)) << c.reason;
    EXPECT_TRUE(logged(c.reason)) << c.reason;
    EXPECT_TRUE(eventsOfKind("analytics").empty()) << c.reason;
  }
  // The file must not even be created by a refused event; it may first appear with one that is
  // accepted.
  EXPECT_FALSE(std::filesystem::exists(dir / "analytics.jsonl")) << "nothing was recorded";
  // Both names are exactly 40 characters, the longest allowed, against the 41 refused above.
  EXPECT_TRUE(Analytics::logEvent(std::string(40, 'a'), {{std::string(40, 'b'), "x"}}));
}

TEST_F(AnalyticsTest, CollectionSwitchDropsEvents) {
  engine::Settings::set("analytics_collection_enabled", false);
  EXPECT_FALSE(Analytics::logEvent("early"));
  // The call overrides the setting that began as off. An event refused earlier is not held back
  // for later, so "early" never turns up in the file.
  Analytics::setAnalyticsCollectionEnabled(true);
  EXPECT_TRUE(Analytics::logEvent("kept"));
  Analytics::setAnalyticsCollectionEnabled(false);
  EXPECT_FALSE(Analytics::logEvent("dropped"));
  auto file = lines();
  ASSERT_EQ(file.size(), 1u);
  EXPECT_EQ(file[0]["name"], "kept");
  EXPECT_EQ(eventsOfKind("analytics").size(), 1u);
}

TEST_F(AnalyticsTest, SessionsEndAfterTheTimeoutAndCountOnAfterARestart) {
  // The timeout runs from the latest event, not from the start of the session. b comes 29 minutes
  // after a and stays in session 1; c comes 31 minutes after b and opens session 2, which d joins
  // because no time passed over the restart; e, an hour later, opens session 3.
  Analytics::setSessionTimeoutDuration(30 * 60);
  Analytics::logEvent("a");
  engine::DeviceClock::advance(29 * 60);
  Analytics::logEvent("b");  // within the timeout of the last event
  engine::DeviceClock::advance(31 * 60);
  Analytics::logEvent("c");
  Analytics::reset();  // a restart
  Analytics::logEvent("d");
  engine::DeviceClock::advance(3600);
  Analytics::logEvent("e");
  std::vector<std::int64_t> sessions;
  for (auto& l : lines())
    sessions.push_back(l["session"].get<std::int64_t>());
  // The 2 for d shows that the session number outlives the reset; a count kept only in memory
  // would start again at 1.
  EXPECT_EQ(sessions, (std::vector<std::int64_t>{1, 1, 2, 2, 3}));

  Analytics::setSessionTimeoutDuration(-1);
  EXPECT_EQ(Analytics::sessionTimeoutSeconds(), 30 * 60) << "a bad timeout is refused";
  EXPECT_TRUE(logged("session timeout"));
}

#ifdef GLIMORA_BINARY
struct CommandResult {
  int code;
  std::string out;
};

CommandResult runGlimora(const std::string& args) {
  // The shell splits args into words, and stderr is merged into stdout, so r.out holds the report
  // and its error messages together.
  std::string command = std::string(GLIMORA_BINARY) + " " + args + " 2>&1";
  CommandResult r{-1, {}};
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
    r.out.append(buffer, n);
  int status = ::pclose(pipe);
  // The code is -1 if the command ended by a signal, the same value as when popen fails.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST_F(AnalyticsTest, ReportCountsEachEventName) {
  for (const char* name : {"firework_fire_bomb", "login", "firework_fire_bomb", "auto_login"})
    Analytics::logEvent(name);
  Analytics::reset();  // closes the file
  auto r = runGlimora("analytics report --data-dir " + dir.string());
  EXPECT_EQ(r.code, 0) << r.out;
  // Rows are sorted by name, and the counts start two spaces after the longest name: 18 characters
  // for firework_fire_bomb put them in column 20.
  EXPECT_EQ(r.out,
            "auto_login          1\n"
            "firework_fire_bomb  2\n"
            "login               1\n");

  // A last line cut off by a crash is skipped with a note; a damaged line fails the report.
  {
    std::ofstream f(dir / "analytics.jsonl", std::ios::app);
    // The file held four events, so this adds a complete fifth line and a sixth that breaks off
    // without a newline.
    f << "{\"name\": \"login\"}\n{\"na";
  }
  r = runGlimora("analytics report --data-dir " + dir.string());
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("incomplete last event skipped"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("login               2"), std::string::npos) << r.out;
  {
    std::ofstream f(dir / "analytics.jsonl", std::ios::app);
    // The first part finishes the torn sixth line as {"name": 1}, which is valid JSON but has a
    // number for a name. The report has to fail on it and still count the auto_login after it,
    // giving 2.
    f << "me\": 1}\n{\"name\": \"auto_login\"}\n";
  }
  r = runGlimora("analytics report --data-dir " + dir.string());
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find("line 6: not an analytics event"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("auto_login          2"), std::string::npos) << r.out;

  r = runGlimora("analytics summary");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find("usage: glimora analytics report [--data-dir DIR]"), std::string::npos);
}

// A run killed in the middle of writing an event leaves a torn line; the next run starts on
// a line of its own, so the report skips the torn event, counts it, and loses nothing else.
TEST_F(AnalyticsTest, AnEventTornByACrashIsSkippedAndCountedForGood) {
  Analytics::logEvent("login");
  Analytics::reset();
  { std::ofstream(dir / "analytics.jsonl", std::ios::app) << "{\"name\": \"fire"; }
  // The file now ends in the middle of a line. If this event were simply appended, it would merge
  // with the torn text and be lost as well.
  Analytics::logEvent("auto_login");
  Analytics::logEvent("login");
  Analytics::reset();
  auto r = runGlimora("analytics report --data-dir " + dir.string());
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("1 event cut off by a crash skipped"), std::string::npos) << r.out;
  // Both events logged after the tear are counted, and the torn one appears under no name. The
  // exit code stays 0 although the torn line is no longer the last.
  EXPECT_NE(r.out.find("auto_login  1\nlogin       2\n"), std::string::npos) << r.out;
}
#endif

}  // namespace
}  // namespace glimora::cloud
