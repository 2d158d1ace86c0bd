// Includes downward only, and a library only its lower layer may use.
#pragma once
#include "low/Low.h"
#include <glm/glm.hpp>
