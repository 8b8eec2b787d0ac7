/*
 * Defines the two global GL function tables that renderer_init fills.
 */
#include "shell/render/gl_api.hpp"

GlApi gl;
DesktopGlApi desktop_gl;
