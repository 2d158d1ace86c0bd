// The database engine speaks the shared outcome types.
#pragma once

#include "base/Status.h"

namespace glimora::rtdb {
using glimora::Error;
using glimora::Result;
using glimora::Status;
}  // namespace glimora::rtdb
