/*
 * Defines the two global tables that GL calls go through.
 */
#include "shell/gl_api.hpp"

GlApi gl;
DesktopGlApi desktop_gl;
