/*
 * Defines the three EGL function tables that egl_api.hpp declares extern.
 */
#include "shell/context/egl_api.hpp"

EglApi egl;
EglPlatformApi egl_platform;
EglPlatformExtApi egl_platform_ext;
