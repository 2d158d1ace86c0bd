// `glimora geo`, run as the operator runs it: the built executable, its output and exit code.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

struct CliRun {
  // The exit code the shell passed on, or -1 when the shell itself did not exit normally; no test
  // expects -1.
  int exitCode;
  std::string out;
  std::string err;
};

// Reads the whole file through its stream buffer. A file that cannot be opened gives an empty
// string, just as a program that printed nothing does.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs `glimora geo ARGS` (ARGS already shell-quoted where needed).
CliRun geo(const std::string& args) {
  std::filesystem::path dir = testing::TempDir();
  // Unique per process and call: test cases may run in parallel processes.
  static int calls = 0;
  std::string stem = "geo_cli_" + std::to_string(getpid()) + "_" + std::to_string(++calls);
  std::filesystem::path out = dir / (stem + ".out");
  std::filesystem::path err = dir / (stem + ".err");
  // The quotes keep a path with spaces in one piece, while `args` goes in bare so that the shell
  // splits it into separate arguments.
  std::string command = std::string("'") + GLIMORA_BINARY + "' geo " + args + " >'" + out.string() +
                        "' 2>'" + err.string() + "'";
  int status = std::system(command.c_str());
  // std::system returns a wait status, not the exit code itself, so the code has to be taken out
  // with the macros.
  int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  CliRun run{exitCode, slurp(out), slurp(err)};
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return run;
}

class GeoCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so a missing executable gives
    // this one message instead of a string of failed comparisons.
    ASSERT_TRUE(std::filesystem::exists(GLIMORA_BINARY))
        << "build the glimora target first: " << GLIMORA_BINARY;
  }
};

TEST_F(GeoCommandTest, HashPrintsTheGeohash) {
  CliRun ten = geo("hash 28.6 77.2");
  EXPECT_EQ(ten.exitCode, 0) << ten.err;
  EXPECT_EQ(ten.out, "ttnfswrr46\n");
  // Zero lies on the first split of both axes and falls to the lower half, then to the upper half
  // at each later split: bits 00111 make '7' and 11111 make 'z'.
  EXPECT_EQ(geo("hash 0 0 4").out, "7zzz\n");
  EXPECT_EQ(geo("hash -90 -180 22").out, "0000000000000000000000\n");
}

TEST_F(GeoCommandTest, QueriesPrintsOneSortedRangePerLine) {
  CliRun small = geo("queries 28.6 77.2 300");
  EXPECT_EQ(small.exitCode, 0) << small.err;
  // A 300 m circle here gets 31 bits: six whole characters and the first bit of the seventh. Each
  // range is therefore half of a seventh character, 0 to h or h to ~.
  EXPECT_EQ(small.out,
            "ttnfsth ttnfst~\n"
            "ttnfsv0 ttnfsvh\n"
            "ttnfswh ttnfsw~\n"
            "ttnfsy0 ttnfsyh\n");
  EXPECT_EQ(geo("queries 28.6 77.2 12000").out, "ttnf ttnh\n");
}

TEST_F(GeoCommandTest, DistancePrintsShortestRoundTripMetres) {
  EXPECT_EQ(geo("distance 28.6 77.2 28.6 77.2").out, "0\n");
  CliRun degree = geo("distance 0 0 1 0");
  EXPECT_EQ(degree.exitCode, 0) << degree.err;
  EXPECT_EQ(std::stod(degree.out), 111142.47339188393);
  EXPECT_EQ(degree.out, "111142.47339188393\n");
}

TEST_F(GeoCommandTest, BadInputExitsTwoWithTheReason) {
  struct Case {
    const char* args;
    const char* err;
  };
  for (auto c : {
           Case{"hash 28.6 77.2 23", "Precision of a GeoHash must be less than 23!\n"},
           Case{"hash 28.6 77.2 0", "Precision of GeoHash must be larger than zero!\n"},
           Case{"hash 91 0", "Not valid location coordinates: [%f, %f]\n"},
           Case{"queries 91 0 100", "Not a valid geo location: 91, 0\n"},
           Case{"queries 1 2 -5", "Not a valid query radius: -5\n"},
           Case{"distance 0 0 0 181", "Not a valid geo location: 0, 181\n"},
           Case{"hash north 77.2",
                "glimora geo hash: LAT is not a finite decimal number: 'north'\n"
                "usage: glimora geo hash LAT LNG [PRECISION]\n"},
           Case{"hash 1 2 4.5",
                "glimora geo hash: PRECISION is not a whole number: '4.5'\n"
                "usage: glimora geo hash LAT LNG [PRECISION]\n"},
           Case{"queries 1 2 12km",
                "glimora geo queries: RADIUS_METRES is not a finite decimal number: '12km'\n"
                "usage: glimora geo queries LAT LNG RADIUS_METRES\n"},
           Case{"distance 1 2 3", "usage: glimora geo distance LAT1 LNG1 LAT2 LNG2\n"},
       }) {
    CliRun run = geo(c.args);
    EXPECT_EQ(run.exitCode, 2) << c.args;
    EXPECT_EQ(run.out, "") << c.args;
    EXPECT_EQ(run.err, c.err) << c.args;
  }
  // Only part of the message is checked, so the wording around it can change freely.
  CliRun unknown = geo("nearby 1 2");
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_NE(unknown.err.find("unknown subcommand 'nearby'"), std::string::npos) << unknown.err;
}

}  // namespace
