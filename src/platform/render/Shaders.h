// Building the renderer's GLSL programs: one vertex and one fragment shader, compiled and
// linked, with the driver's own words when either fails.
//
// Needs a current OpenGL 3.3 core context. Main thread only.
#pragma once

#include <string>

namespace glimora::render {

// The program's name, or 0 with the compiler's or linker's log in `error`. The shaders are
// deleted once linked; the caller owns the program (glDeleteProgram).
unsigned linkProgram(const char* vertexSource, const char* fragmentSource, std::string& error);

}  // namespace glimora::render
