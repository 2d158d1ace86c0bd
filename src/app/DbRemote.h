// `glimora db` against a glimora-db server: the same subcommands and output as on an embedded
// database, run over the network protocol as the user who signs in. A refused request is a
// failed run (exit code 1) with the server's message.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace glimora::app {

// Who signs in: a session token (`--token`, e.g. an operator's from `glimora-db token`), or a
// refresh token the server gave at a sign-in (`--refresh`), for which the server issues a
// session token; neither: nobody.
struct RemoteSignIn {
  std::string token;
  std::string refresh;
};

// `command` and its words as `glimora db` split and checked them. Throws UsageError for a bad
// word and RunFailure when the server cannot be reached, does not answer or refuses.
int dbRemote(const std::string& address, const RemoteSignIn& signIn, const std::string& command,
             const std::vector<std::string>& positional,
             const std::vector<std::pair<std::string, std::string>>& options);

}  // namespace glimora::app
