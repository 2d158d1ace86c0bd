// glimora-db and glimora as child processes, for the tests that kill them or run them side
// by side.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ServerTestSupport.h"

namespace glimora::server::testing {

// A child process with its stdout (and optionally stdin) on pipes.
struct Child {
  // -1 before a child is spawned and after it has been reaped; kill9 relies on this.
  pid_t pid = -1;
  int out = -1;
  int in = -1;
  // Bytes already read from the pipe but not yet returned by line(), since one read can bring
  // several lines.
  std::string buffered;

  static Child spawn(const std::vector<std::string>& argv, bool withStdin = false) {
    int outPipe[2], inPipe[2] = {-1, -1};
    EXPECT_EQ(::pipe(outPipe), 0);
    if (withStdin) {
      EXPECT_EQ(::pipe(inPipe), 0);
    }
    Child c;
    c.pid = ::fork();
    if (c.pid == 0) {
      ::dup2(outPipe[1], 1);
      if (withStdin) ::dup2(inPipe[0], 0);
      // The child's stderr is discarded unless this variable is set, which helps when a child
      // fails to start.
      if (!std::getenv("GLIMORA_TEST_CHILD_STDERR")) {
        int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 2);
      }
      // execv wants a null-terminated array and takes args[0] as a path, without searching PATH.
      // If it fails, the child exits with 127, which wait() then returns.
      std::vector<char*> args;
      for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(outPipe[1]);
    // The parent has closed its copy of the write end, as otherwise line() would never see the end
    // of the output.
    c.out = outPipe[0];
    if (withStdin) {
      ::close(inPipe[0]);
      c.in = inPipe[1];
    }
    return c;
  }

  // The next line of its stdout ("" at the end).
  std::string line() {
    while (true) {
      auto nl = buffered.find('\n');
      if (nl != std::string::npos) {
        std::string l = buffered.substr(0, nl);
        buffered.erase(0, nl + 1);
        return l;
      }
      char chunk[4096];
      ssize_t n = ::read(out, chunk, sizeof chunk);
      // End of output or a read error. Text after the last newline stays in buffered and is not
      // returned.
      if (n <= 0) return {};
      buffered.append(chunk, static_cast<std::size_t>(n));
    }
  }

  void kill9() {
    // kill with pid -1 would signal every process the user may signal, and 0 the whole process
    // group.
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
    closePipes();
  }
  // Returns the exit code, or -1 if a signal ended the child. Read the output to its end first: a
  // child blocked on a full pipe does not exit.
  int wait() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
    closePipes();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void closePipes() {
    if (out >= 0) ::close(out);
    if (in >= 0) ::close(in);
    out = in = -1;
  }
};

class ServerProcess : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  Child server;
  // 0 asks for a free port at the first start. start() then keeps the port it was given, so a
  // server started again after kill9 has the same url().
  std::uint16_t port = 0;

  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("glimora-db-process-" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
           std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    // Writing to a child that was killed must fail the write, not end the test.
    ::signal(SIGPIPE, SIG_IGN);
  }
  void TearDown() override {
    server.kill9();
    std::filesystem::remove_all(dir);
  }

  // The server alone knows the secret (so the tests can sign tokens it takes): the games it
  // serves sign in through it.
  // `ownSecret`: the server makes and keeps a secret of its own instead.
  // `extra`: more arguments of `serve`.
  void start(bool ownSecret = false, const std::vector<std::string>& extra = {}) {
    if (!ownSecret) ::setenv("GLIMORA_AUTH_TOKEN_SECRET", SECRET, 1);
    std::vector<std::string> argv = {GLIMORA_DB_BINARY, "serve",
                                     "--listen",        "127.0.0.1:" + std::to_string(port),
                                     "--data-dir",      dir.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    server = Child::spawn(argv);
    ::unsetenv("GLIMORA_AUTH_TOKEN_SECRET");
    std::string first = server.line();
    auto at = first.find("ws://127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << first;
    port = static_cast<std::uint16_t>(std::stoi(first.substr(at + 15)));
  }
  std::string url() const { return "ws://127.0.0.1:" + std::to_string(port) + "/default"; }
};

}  // namespace glimora::server::testing
