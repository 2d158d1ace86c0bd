// Reaches up a layer and into a library its rules do not name.
#pragma once
#include <nlohmann/json.hpp>
#include <vector>
#include "high/High.h"
#include "low/Other.h"
