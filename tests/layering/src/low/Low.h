// Reaches up a layer and into a library its rules do not name.
#pragma once
#include <vector>
#include <nlohmann/json.hpp>
#include "high/High.h"
#include "low/Other.h"
