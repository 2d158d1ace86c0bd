/*
 * Opens a desktop OpenGL 3.3 core context on EGL's surfaceless platform and binds it to the
 * calling thread. Creation runs in a fixed order: check the extension, open and initialise the
 * display, select the API, pick a config, create the context, make it current. A step that fails
 * fills in the reason and returns null, and the half-built object's destructor releases what it
 * already holds.
 */
#include "platform/render/OffscreenContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

#include "platform/render/Gl.h"

namespace glimora::render {
namespace {

void say(std::string* whyNot, std::string text) {
  if (whyNot) *whyNot = std::move(text);
}

// Matches whole names only, since one extension's name can begin another's. Looking for
// "EGL_KHR_image" in "EGL_KHR_image_base EGL_KHR_image", the first hit is followed by '_' and
// skipped, and the second matches.
bool hasExtension(const char* list, const char* name) {
  if (!list) return false;
  const std::size_t n = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)); p += n) {
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  }
  return false;
}

}  // namespace

std::unique_ptr<OffscreenContext> OffscreenContext::create(std::string* whyNot) {
  // With no display, EGL lists its client extensions, or returns null if it cannot, which
  // hasExtension treats as not found.
  const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
    say(whyNot, "EGL has no surfaceless platform (Mesa's libegl-mesa0 is needed)");
    return nullptr;
  }
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) {
    say(whyNot, "EGL cannot open a platform display");
    return nullptr;
  }
  EGLDisplay display =
      getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
    say(whyNot, "EGL could not initialise the surfaceless display");
    return nullptr;
  }
  std::unique_ptr<OffscreenContext> ctx(new OffscreenContext());
  // Stored early so the destructor sees the display on every failure below; context_ is still null
  // then and is skipped.
  ctx->display_ = display;
  // EGL's default API is OpenGL ES, so this must come before eglCreateContext.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    say(whyNot, "EGL has no desktop OpenGL");
    return nullptr;
  }
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                     EGL_PBUFFER_BIT,
                                     EGL_RENDERABLE_TYPE,
                                     EGL_OPENGL_BIT,
                                     EGL_RED_SIZE,
                                     8,
                                     EGL_GREEN_SIZE,
                                     8,
                                     EGL_BLUE_SIZE,
                                     8,
                                     EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // The call can succeed and still match nothing, so the count is tested as well.
  if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0) {
    // Surfaceless displays may offer no pbuffer configs; any OpenGL config will do, since
    // the pictures go to framebuffer objects.
    const EGLint anyGl[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    // Without any match the config stays null and eglCreateContext decides: drivers that support
    // contexts without a config may accept it.
    if (!eglChooseConfig(display, anyGl, &config, 1, &count) || count == 0) config = nullptr;
  }
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                      3,
                                      EGL_CONTEXT_MINOR_VERSION,
                                      3,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                      EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
  if (context == EGL_NO_CONTEXT) {
    say(whyNot, "EGL could not create an OpenGL 3.3 core context");
    return nullptr;
  }
  // Has to be set before makeCurrent, which reads it, and lets the destructor free the context if
  // that call fails.
  ctx->context_ = context;
  if (!ctx->makeCurrent()) {
    say(whyNot, "EGL could not make the OpenGL context current");
    return nullptr;
  }
  return ctx;
}

OffscreenContext::~OffscreenContext() {
  if (!display_) return;
  if (context_) {
    // EGL puts off destroying a context that is still current, so it is unbound first, and only if
    // it is the one bound to this thread.
    if (eglGetCurrentContext() == context_) {
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    eglDestroyContext(display_, context_);
  }
  // The display is shared by every context of the process; EGL keeps it initialised.
}

bool OffscreenContext::makeCurrent() {
  // With no surfaces there is no default framebuffer, so callers must bind a framebuffer object
  // before drawing.
  return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

std::string OffscreenContext::rendererName() const {
  // Answers for the context current on the calling thread; without one, glGetString gives null and
  // the name is empty.
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return name ? name : "";
}

}  // namespace glimora::render
