/*
 * Defines glx, the one GlxApi object the program shares.
 */
#include "shell/glx_api.hpp"

GlxApi glx;
