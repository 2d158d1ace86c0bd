// Bad input to every command, as a hostile user or a failing disk gives it: each row is a
// command line and the exit code it must end with (0 success, 1 a failed run, 2 bad usage or
// a bad input file), plus a word of the message it must print. Add a row to keep a mended
// fault mended.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// One command with its expected outcome. `name` also becomes the case's folder, so it must be
// unique within a table and usable as a file name. `name` and `says` are bare pointers and must
// outlive the table, as string literals do; `command` owns its text because the help test builds
// it at run time.
struct Row {
  const char* name;
  std::string command;  // "glimora" is the binary, "$D" the case's own folder
  int exitCode;
  const char* says;  // a piece of stdout + stderr; "" for no check
};

// Gives each test a scratch tree and each row a folder of its own inside it, filled by `prepare`,
// so that a store written by one row cannot change the result of another. `check` drives a table:
// prepare the folder, `run` the command there, compare the exit code and the output.
class BadInputTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time apart. Ids are reused, though,
    // so whatever a crashed earlier process left under the same name is removed first.
    root = fs::temp_directory_path() / ("glimora-bad-input-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }

  static void write(const fs::path& file, const std::string& text) {
    // Makes the parent folders first, which lets `prepare` name files such as
    // "fps_text/settings.json" directly.
    fs::create_directories(file.parent_path());
    // Binary mode and the string's own length keep embedded NUL bytes, which several of the input
    // files depend on.
    std::ofstream(file, std::ios::binary) << text;
  }

  // Runs `row` in its folder through the shell; returns the exit code and everything printed.
  std::pair<int, std::string> run(const Row& row, const fs::path& dir) {
    std::string command = row.command;
    const std::string binary = std::string("'") + GLIMORA_BINARY + "'";
    // Replaces only the seven letters of the name and leaves the space that had to follow it, so a
    // "glimora" without a space after it stays as it is. In "cp glimora alone && ./alone ..." the
    // copied file is therefore the real binary. The search resumes behind the inserted path;
    // otherwise a path that itself contains "glimora " would be found again and replaced without
    // end.
    for (std::size_t at = 0; (at = command.find("glimora ", at)) != std::string::npos;) {
      command.replace(at, 7, binary);
      at += binary.size();
    }
    // A script file spares the rows a second layer of quoting: they may hold quotes, pipes and
    // redirections as typed. The script's status is that of its last command, so in "a; b" only b
    // is judged and in "a && b" a failure of a counts as well. Exit code 99, which no row expects,
    // marks a folder that could not be entered.
    write(dir / "command.sh", "cd '" + dir.string() + "' || exit 99\n" + command + "\n");
    const fs::path out = dir / "output.txt";
    // Standard error joins standard output in the file. A row that sends its own output to
    // /dev/full still leaves its error message here, since that redirection moves standard output
    // alone.
    int status = std::system(
        ("sh '" + (dir / "command.sh").string() + "' >'" + out.string() + "' 2>&1").c_str());
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    // -1 stands for a shell that did not exit normally. When the command inside the script is
    // killed by a signal, the shell usually reports 128 plus the signal number, so a segmentation
    // fault shows as 139 and cannot pass for an expected 1 or 2.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
  }

  void check(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      const fs::path dir = root / row.name;
      fs::create_directories(dir);
      prepare(dir);
      auto [code, output] = run(row, dir);
      // EXPECT and not ASSERT, so one failing row does not hide the results of those after it.
      EXPECT_EQ(code, row.exitCode) << row.name << ": " << row.command << "\n" << output;
      // An empty `says` is found at position 0 in any output, which is how "" comes to mean no
      // check.
      EXPECT_NE(output.find(row.says), std::string::npos)
          << row.name << ": expected \"" << row.says << "\" in\n"
          << output;
    }
  }

  // The input files the rows refer to, in every case's folder.
  void prepare(const fs::path& d) {
    // The brackets balance, so the text is well-formed JSON and only a depth limit can refuse it.
    // At 100000 levels it would also be likely to exhaust the stack of a parser that recursed
    // without a bound.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    write(d / "not_json.json", "{\"steps\": [");
    write(d / "deep.json", "{\"steps\": [{\"expect\": " + deep + "}]}");
    // 1e400 is beyond the largest double (about 1.8e308) and must fail while the file is read. The
    // 1e300 in the files below is a finite double, so it gets through reading and has to be
    // stopped by the limits on scene time.
    write(d / "huge_number.json", "{\"seed\": 1e400}");
    write(d / "not_object.json", "[1, 2]");
    write(d / "forever.json", R"({"steps": [{"advance": 1e300}]})");
    write(d / "until_forever.json", R"({"steps": [{"until": {"k": "x"}, "timeout": 1e300}]})");
    write(d / "hold_forever.json", R"({"steps": [{"hold": [1, 1], "for": 1e300}]})");
    // Neither step breaks the limit of 2 s alone; 1.5 + 1 = 2.5 does, so this tests the total for
    // the run and not the bound on one step.
    write(
        d / "long_run.json",
        R"({"settings": {"scenario_max_seconds": 2}, "steps": [{"advance": 1.5}, {"advance": 1}]})");
    // 4294967396 is 2^32 + 100: cut to 32 bits it would turn into a plausible 100 and go
    // unnoticed. The same number serves for the coins and the screen width below.
    write(d / "wrap_scene.json", R"({"start_scene": 4294967396})");
    write(d / "wrap_prefs.json", R"({"prefs": {"coins": 4294967396}})");
    write(d / "wrap_screen.json", R"({"device": {"screen": [4294967396, 100]}})");
    // The smallest 32-bit int fits its type, so only the range check from -840 to 840 minutes can
    // refuse it. It also has no positive counterpart, which makes it a hard case for code that
    // negates or takes the absolute value.
    write(d / "wrap_offset.json", R"({"device": {"utc_offset_minutes": -2147483648}})");
    write(d / "ok.json", R"({"start_scene": "FestivalCalendar", "steps": [{"advance": 0.1}]})");
    // The same wrong value is given twice, here as the settings file of a data folder and next
    // inside a scenario; both ways must end in the same message.
    write(d / "fps_text" / "settings.json", R"({"headless_fps": "x"})");
    write(d / "fps_text_inline.json",
          R"({"settings": {"headless_fps": "x"}, "steps": [{"advance": 0.1}]})");
    write(d / "tap_off_screen.json", R"({"steps": [{"tap": [100000, 5]}]})");
    write(d / "drag_off_screen.json", R"({"steps": [{"drag": [10, 10], "to": [10, -1e9]}]})");
    // The explicit length is needed because a plain literal would end at the NUL. The first object
    // takes 13 bytes, so the NUL is byte 14 counted from 1, the position the row expects in the
    // message; 13 + 1 + 14 gives the 28. A change to the text means counting again, as for the two
    // strings with lengths below.
    write(d / "nul_tail.json", std::string("{\"steps\": []}\0{\"steps\": [1]}", 28));
    write(d / "nul_settings" / "settings.json", std::string("{\"headless_fps\": 30}\0x", 22));
    write(d / "nul_value.json", std::string("[1]\0garbage", 11));
    write(d / "deep_settings" / "settings.json", "{\"a\": " + deep + "}");
    // Three lines, the middle one broken off inside a key. The report must skip exactly that one
    // and still succeed, so its row expects exit code 0 and "1 event".
    write(d / "analytics" / "analytics.jsonl",
          "{\"name\": \"login\"}\n{\"na\n{\"name\": \"login\"}\n");
    // A folder stands where the log file should be: opening a folder for reading can succeed on
    // Linux and fail only at the first read.
    fs::create_directories(d / "analytics_dir" / "analytics.jsonl");
    std::string noise(8192, '\0');
    // Noise from a formula, so every run gets the same bytes. The first is 13, not the "S" that
    // opens an SQLite file, so the file cannot be taken for a database.
    for (std::size_t i = 0; i < noise.size(); ++i)
      noise[i] = static_cast<char>((i * 7919 + 13) % 251);
    write(d / "damaged_prefs" / "prefs.sqlite", noise);
  }

  fs::path root;
};

// Checks the message along with the code, because a refusal for the wrong reason can end with the
// same number. Where the fault shows matters: a scenario file that is not JSON ends with 2, while
// a well-formed one holding an impossible value ends with 1. The deep settings file likewise gives
// 2 through `db` and 1 through `run-scenario`.
TEST_F(BadInputTest, EveryCommandRefusesBadInputWithAMessageAndTheRightExitCode) {
  // Writes to /dev/full fail on Linux as on a full disk, so those rows need no real one.
  // "/dev/full/pictures" fails differently: a device cannot hold a folder. In the row that pushes
  // 1, 2, a broken line and 3, the second command sets the exit code, hence 0, and `":2}` shows
  // that 2 is the last value stored. A `says` of " " asks only for some output with a space in it.
  // Rows that need a store use the relative folder "data", which is inside the row's own folder.
  check({
      // Scenario files.
      {"scenario_missing", "glimora run-scenario nowhere.json", 2, "cannot read"},
      {"scenario_folder", "glimora run-scenario .", 2, "is a folder"},
      {"scenario_not_json", "glimora run-scenario not_json.json", 2, "is not valid JSON"},
      {"scenario_deep", "glimora run-scenario deep.json", 2, "nested deeper than 64 levels"},
      {"scenario_huge_number", "glimora run-scenario huge_number.json", 2, "number too large"},
      {"scenario_not_object", "glimora run-scenario not_object.json", 2, "must hold a JSON object"},
      // Scene time is bounded per step and per run.
      {"advance_forever", "glimora run-scenario forever.json", 1, "more than one step may take"},
      {"until_forever", "glimora run-scenario until_forever.json", 1, "'timeout' of 1e+300"},
      {"hold_forever", "glimora run-scenario hold_forever.json", 1, "'for' of 1e+300"},
      {"run_too_long", "glimora run-scenario long_run.json", 1, "limit of 2 s of scene time"},
      // Numbers that would wrap are refused.
      {"start_scene_wraps", "glimora run-scenario wrap_scene.json", 1, "from 0 to 2147483647"},
      {"prefs_int_wraps", "glimora run-scenario wrap_prefs.json", 1, "prefs.coins must be"},
      {"screen_wraps", "glimora run-scenario wrap_screen.json", 1, "screen width must be"},
      {"utc_offset_wraps", "glimora run-scenario wrap_offset.json", 1, "from -840 to 840"},
      {"headless_fps_text", "glimora run-scenario ok.json --data-dir fps_text", 1,
       "'headless_fps' must be a whole number from 1 to 1000"},
      {"headless_fps_in_the_scenario", "glimora run-scenario fps_text_inline.json", 1,
       "'headless_fps' must be a whole number from 1 to 1000"},
      {"tap_off_screen", "glimora run-scenario tap_off_screen.json", 1, "is off the screen"},
      {"drag_off_screen", "glimora run-scenario drag_off_screen.json", 1, "is off the screen"},
      // Bytes after the JSON value, a NUL first, are no JSON.
      {"scenario_nul_tail", "glimora run-scenario nul_tail.json", 2, "a NUL byte at byte 14"},
      {"settings_nul_tail", "glimora run-scenario ok.json --data-dir nul_settings", 1,
       "a NUL byte"},
      {"db_import_nul_tail", "glimora db --data-dir data import a nul_value.json", 2, "NUL byte"},
      // Settings files.
      {"deep_settings_db", "glimora db --data-dir deep_settings get a", 2,
       "nested deeper than 64 levels"},
      {"deep_settings_scenario", "glimora run-scenario ok.json --data-dir deep_settings", 1,
       "nested deeper than 64 levels"},
      // Outputs that cannot be written fail the run.
      {"trace_full_disk", "glimora run-scenario ok.json --trace /dev/full", 1,
       "cannot write the trace"},
      {"wav_full_disk", "glimora run-scenario ok.json --audio /dev/full", 1, "cannot be written"},
      {"scenario_stdout_full", "glimora run-scenario ok.json --data-dir data > /dev/full", 1,
       "cannot write the output"},
      {"db_stdout_full", "glimora db --data-dir data get a > /dev/full", 1,
       "cannot write the output"},
      {"db_push_stdout_full",
       "printf '1\\n2\\n3\\n' | glimora db --data-dir data push list --stdin > /dev/full", 1,
       "cannot write"},
      {"prefs_stdout_full", "glimora prefs dump --data-dir data > /dev/full", 1,
       "cannot write the output"},
      {"geo_stdout_full", "glimora geo hash 28.6 77.2 > /dev/full", 1, "cannot write the output"},
      {"analytics_stdout_full", "glimora analytics report --data-dir analytics > /dev/full", 1,
       "cannot write the output"},
      // Analytics.
      {"analytics_torn_line", "glimora analytics report --data-dir analytics", 0,
       "1 event cut off by a crash skipped"},
      {"analytics_on_a_folder", "glimora analytics report --data-dir analytics_dir", 2,
       "is a folder"},
      // Geo.
      {"geo_tiny_radius", "glimora geo queries 28.6 77.2 1e-10", 0, " "},
      {"geo_zero_radius", "glimora geo queries 28.6 77.2 0", 0, " "},
      {"geo_negative_zero_radius", "glimora geo queries 28.6 77.2 -0", 0, " "},
      {"geo_negative_radius", "glimora geo queries 28.6 77.2 -1", 2, "Not a valid query radius"},
      {"geo_bad_latitude", "glimora geo hash 91 0", 2, "Not valid location coordinates"},
      {"geo_not_a_number", "glimora geo hash x 0", 2, "not a finite decimal number"},
      // Database and preferences stores.
      {"db_set_root", "glimora db --data-dir data set '' 1", 2, "add --root to do so"},
      {"db_remove_root", "glimora db --data-dir data remove /", 2, "add --root to do so"},
      {"db_huge_number", "glimora db --data-dir data set a 1e400", 2, "invalid JSON"},
      {"db_nested_bound",
       "glimora db --data-dir data query a --order-by-child x --start-at '[[1]]'", 2,
       "not nested values"},
      {"prefs_damaged", "glimora prefs dump --data-dir damaged_prefs", 2, "the file is damaged"},
      {"db_push_bad_line", "printf '1\\n{\\n' | glimora db --data-dir data push list --stdin", 2,
       "line 2"},
      // The lines before a bad one are written (and their keys printed), the rest not.
      {"db_push_good_lines_before_a_bad_one",
       "printf '1\\n2\\n{\\n3\\n' | glimora db --data-dir data push list --stdin; "
       "glimora db --data-dir data get list",
       0, "\":2}"},
      // glimora runs the tools itself and hands everything else to glimora-game beside it.
      {"game_not_beside", "cp glimora alone && ./alone run-scenario ok.json", 1, "cannot start"},
      {"tools_without_the_game",
       "cp glimora alone && ./alone db --data-dir data set a 7 && ./alone db --data-dir data get a",
       0, "7"},
      {"frames_folder_unwritable", "glimora render-scenario ok.json --out /dev/full/pictures", 1,
       "/dev/full"},
      // Usage: the reason, then the command's usage line.
      {"unknown_command", "glimora frobnicate", 2, "unknown command"},
      {"game_unknown_option", "glimora --frobnicate", 2, "unknown option --frobnicate"},
      {"scenario_bad_fps", "glimora run-scenario ok.json --fps 4294967397", 2, "--fps must be"},
      {"scenario_no_file", "glimora run-scenario", 2, "usage: glimora run-scenario FILE"},
      {"render_no_out", "glimora render-scenario ok.json", 2, "--out DIR"},
      {"prefs_no_subcommand", "glimora prefs", 2, "usage: glimora prefs dump"},
      {"analytics_extra_word", "glimora analytics report now", 2, "unknown argument now"},
      {"geo_no_subcommand", "glimora geo", 2, "usage: glimora geo hash"},
      {"geo_unknown_subcommand", "glimora geo area 1 2", 2, "unknown subcommand 'area'"},
      {"geo_missing_word", "glimora geo distance 1 2 3", 2,
       "usage: glimora geo distance LAT1 LNG1 LAT2 LNG2\n"},
      {"db_no_subcommand", "glimora db --data-dir data", 2, "which subcommand?"},
      {"db_unknown_subcommand", "glimora db --data-dir data frob a", 2,
       "unknown subcommand 'frob'"},
      {"db_missing_word", "glimora db --data-dir data set a", 2, "usage: glimora db set PATH JSON"},
      {"db_option_of_another", "glimora db --data-dir data get a --priority 1", 2,
       "get takes no option --priority"},
      {"db_target_after_subcommand", "glimora db get a --data-dir data", 2,
       "go before the subcommand"},
      {"db_token_embedded", "glimora db --data-dir data --token t get a", 2,
       "--token goes with a ws://"},
      // Words are checked before a server is contacted (nothing listens on port 1).
      {"db_remote_bad_value", "glimora db --db ws://127.0.0.1:1/default set a '{'", 2,
       "invalid JSON"},
      // Success.
      {"db_set_then_get", "glimora db --data-dir data set a 1 && glimora db --data-dir data get a",
       0, "1"},
  });
}

// `--help` (or -h) after any command or subcommand prints its usage on standard output and
// succeeds; nothing else runs.
TEST_F(BadInputTest, EveryCommandAndSubcommandAnswersHelpOnStandardOutput) {
  // Leaves out the exit code, since help must always end with 0, and the leading "glimora ", which
  // is added when the rows are turned into `Row`s.
  struct HelpRow {
    const char* name;
    const char* words;  // after "glimora "
    const char* says;
  };
  // Several rows would be usage errors without the option: "set a" lacks its value and ends with 2
  // in the table above, yet with `--help` it must succeed. Others put the option after valid
  // arguments, to show that it wins wherever it stands.
  const HelpRow rows[] = {
      {"glimora", "--help", "commands: run-scenario render-scenario prefs analytics db geo"},
      {"glimora_short", "-h", "usage: glimora [--headless]"},
      {"game", "--headless --help", "usage: glimora [--headless]"},
      {"run_scenario", "run-scenario --help", "usage: glimora run-scenario FILE"},
      {"run_scenario_late", "run-scenario ok.json --fps 5 --help", "usage: glimora run-scenario"},
      {"render_scenario", "render-scenario -h", "usage: glimora render-scenario FILE --out DIR"},
      {"prefs", "prefs --help", "usage: glimora prefs dump"},
      {"prefs_dump", "prefs dump --help", "usage: glimora prefs dump"},
      {"analytics", "analytics --help", "usage: glimora analytics report"},
      {"analytics_report", "analytics report --help", "usage: glimora analytics report"},
      {"geo", "geo --help", "glimora geo distance LAT1 LNG1 LAT2 LNG2"},
      {"geo_hash", "geo hash --help", "usage: glimora geo hash LAT LNG [PRECISION]"},
      {"geo_queries", "geo queries -h", "usage: glimora geo queries LAT LNG RADIUS_METRES"},
      {"db", "db --help", "import PATH FILE [--root]"},
      {"db_after_target", "db --data-dir data --help", "SUBCOMMAND --help"},
      {"db_get", "db get --help", "usage: glimora db get PATH"},
      {"db_set", "db --data-dir data set a --help", "usage: glimora db set PATH JSON"},
      {"db_query", "db query --help", "usage: glimora db query PATH (--order-by-child KEY"},
      {"db_push", "db push --help", "push PATH --stdin"},
  };
  std::vector<Row> asRows;
  // Dropping standard error is what proves the stream: help printed there would leave the output
  // empty and fail the search for `says`. The names and texts are literals, so copying their
  // pointers is enough.
  for (const HelpRow& r : rows)
    asRows.push_back({r.name, std::string("glimora ") + r.words + " 2>/dev/null", 0, r.says});
  check(asRows);
  // Help wrote nothing: no database or preferences file appeared.
  for (const HelpRow& r : rows) {
    // Looks in "data", the folder that the `db` rows with `--data-dir data` name. It runs after
    // `check`, whose case folders stay in place until `TearDown`.
    EXPECT_FALSE(fs::exists(root / r.name / "data" / "rtdb")) << r.name;
  }
}

// The data folder holds names, e-mail addresses and coins: nobody but its owner may read it.
TEST_F(BadInputTest, TheDataFolderAndEverythingInItAreTheOwnersOnly) {
  // Not created here: the program has to make the folder itself, or its mode would be the test's
  // doing.
  const fs::path dir = root / "private";
  // Kept outside the folder under test, because a file written by the test gets the ordinary
  // default mode and would fail the check below.
  write(root / "signed_in.json", R"({"prefs": {"sign_in_done": 1}, "steps": [{"advance": 0.1}]})");
  // Runs the binary directly and not through `run`, which would put command.sh and output.txt into
  // the folder it is given. One command writes preferences and the other a database entry, so both
  // stores are present for the walk.
  std::string cmd = std::string("'") + GLIMORA_BINARY + "' run-scenario '" +
                    (root / "signed_in.json").string() + "' --data-dir '" + dir.string() +
                    "' >/dev/null && '" + GLIMORA_BINARY + "' db --data-dir '" + dir.string() +
                    "' set users/u1 '{\"email\": \"a@b.c\"}'";
  // Status 0 means that both commands succeeded. ASSERT stops the test here, since walking a
  // folder that was never made would throw.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::size_t files = 0;
  auto mode = [](const fs::path& p) {
    // Zeroed, so a failed `lstat` yields mode 0 and the comparison fails instead of reading
    // leftover memory.
    struct stat st {};
    ::lstat(p.c_str(), &st);
    // Keeps the nine permission bits and drops the file type, which shares the field. `lstat`
    // looks at a link itself and not at its target.
    return st.st_mode & 0777;
  };
  // Checked separately because the iterator yields what is in the folder but not the folder
  // itself.
  EXPECT_EQ(mode(dir), 0700u);
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_directory()) {
      // A folder needs the execute bit for its owner to enter it, hence 0700 here and 0600 for
      // files.
      EXPECT_EQ(mode(entry.path()), 0700u) << entry.path();
    } else {
      ++files;
      EXPECT_EQ(mode(entry.path()), 0600u) << entry.path();
    }
  }
  // Without this count an empty folder would pass, as the loop would have nothing to compare.
  EXPECT_GE(files, 2u) << "the preferences and the database were written";
}

}  // namespace
