// `glimora geo` input: the input's lines as the command's words. Every input ends with exit
// code 0 (an answer) or 2 (a message), never a crash or an exception out of the command.
#include <iostream>
#include <sstream>

#include "app/Commands.h"
#include "support/FuzzSupport.h"

using namespace glimora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  app::Args args = fuzz::split(fuzz::text(data, size), '\n');
  if (args.size() > 8) return 0;
  std::ostringstream out, err;
  auto* oldOut = std::cout.rdbuf(out.rdbuf());
  auto* oldErr = std::cerr.rdbuf(err.rdbuf());
  int code = app::geoCommand(args);
  std::cout.rdbuf(oldOut);
  std::cerr.rdbuf(oldErr);
  if (code != 0 && code != 2) fuzz::fail("exit code " + std::to_string(code));
  if (code == 2 && err.str().empty()) fuzz::fail("refused without a message");
  const bool echoesInput = fuzz::text(data, size).find("[json.exception") != std::string::npos;
  if (!echoesInput && err.str().find("[json.exception") != std::string::npos)
    fuzz::fail("a library message");
  return 0;
}
