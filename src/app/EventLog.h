// The readable form of a trace event, one line: scene time, kind, then what happened.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace glimora::app {

std::string formatEvent(const nlohmann::json& event);

}  // namespace glimora::app
