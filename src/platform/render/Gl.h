// The OpenGL declarations of the renderer (core profile 3.3 entry points, exported by the
// system's libOpenGL). Included only inside src/platform/render and the desktop host.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
