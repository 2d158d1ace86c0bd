// The main of every test program: the tests run with a data folder of their own, made fresh
// for the process and removed after it, so they never touch the user's data and two test
// processes never share preferences or databases.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
  std::string pattern = (std::filesystem::temp_directory_path() / "glimora-test-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  if (!made) {
    std::cerr << "cannot make a data folder for the tests under "
              << std::filesystem::temp_directory_path() << "\n";
    return 1;
  }
  const std::filesystem::path home = made;
  setenv("XDG_DATA_HOME", made, 1);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return result;
}
