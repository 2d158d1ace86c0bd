/*
 * Builds one program from two source strings, vertex stage first; a failed compile or link copies
 * the driver's log into `error`, deletes what was made so far and returns 0.
 */
#include "platform/render/Shaders.h"

#include "platform/render/Gl.h"

namespace glimora::render {
namespace {

unsigned compile(GLenum type, const char* source, std::string& error) {
  unsigned shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    error = log;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

unsigned linkProgram(const char* vs, const char* fs, std::string& error) {
  unsigned v = compile(GL_VERTEX_SHADER, vs, error);
  if (!v) return 0;
  unsigned f = compile(GL_FRAGMENT_SHADER, fs, error);
  if (!f) {
    glDeleteShader(v);
    return 0;
  }
  unsigned p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  // Deleting an attached shader only flags it: it lives on until the program is deleted. Doing so
  // before the link status is read covers success and failure alike.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    error = log;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

}  // namespace glimora::render
