// Includes downward only, and a library only its lower layer may use.
#pragma once
#include <glm/glm.hpp>
#include "low/Low.h"
