/*
 * Defines the GLX function table that load_glx_if_usable fills.
 */
#include "shell/context/glx_api.hpp"

GlxApi glx;
