/*
 * Lists the GL functions the renderer calls and turns each list into a table type with one shared
 * object. Callers write gl.glClear(...) and so go through a pointer looked up at run time.
 * GL_GLEXT_PROTOTYPES has to be defined before the GL headers, which otherwise leave out the
 * declarations of newer functions such as glCreateShader. renderer_init loads the tables, and
 * nothing may be called through them before that.
 */
#pragma once

#include "shell/base/function_table.hpp"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

// The GL entry points the renderer uses; each exists in OpenGL 2.1 and in
// OpenGL ES 2.0 with the same signature. Resolved through the context API's
// proc-address call once a context is current.
#define ZB_GL_FUNCTIONS(F)                                                                                   \
    F(glGetString)                                                                                           \
    F(glGetError)                                                                                            \
    F(glGetIntegerv)                                                                                         \
    F(glClearColor)                                                                                          \
    F(glClear)                                                                                               \
    F(glViewport)                                                                                            \
    F(glCreateShader)                                                                                        \
    F(glShaderSource)                                                                                        \
    F(glCompileShader)                                                                                       \
    F(glGetShaderiv)                                                                                         \
    F(glGetShaderInfoLog)                                                                                    \
    F(glDeleteShader)                                                                                        \
    F(glCreateProgram)                                                                                       \
    F(glAttachShader)                                                                                        \
    F(glBindAttribLocation)                                                                                  \
    F(glLinkProgram)                                                                                         \
    F(glGetProgramiv)                                                                                        \
    F(glGetProgramInfoLog)                                                                                   \
    F(glUseProgram)                                                                                          \
    F(glGetUniformLocation)                                                                                  \
    F(glUniform2f)                                                                                           \
    F(glGenBuffers)                                                                                          \
    F(glBindBuffer)                                                                                          \
    F(glBufferData)                                                                                          \
    F(glEnableVertexAttribArray)                                                                             \
    F(glVertexAttribPointer)                                                                                 \
    F(glDrawElements)

// Desktop OpenGL only (not in OpenGL ES 2.0); loaded for a desktop context.
#define ZB_DESKTOP_GL_FUNCTIONS(F) F(glShadeModel)

// Each name in the list is also a start-up requirement: load reports the first one it cannot
// resolve and renderer_init then fails. A function that OpenGL ES 2.0 lacks therefore belongs in
// the desktop list, or ES contexts could be refused because of it.
ZB_FUNCTION_TABLE(GlApi, ZB_GL_FUNCTIONS);
// Kept as a separate type so that an ES context can skip loading it altogether.
ZB_FUNCTION_TABLE(DesktopGlApi, ZB_DESKTOP_GL_FUNCTIONS);

// Being globals, the tables start out zeroed, and they serve the whole program rather than one
// Renderer.
extern GlApi gl;
// Loaded only for GlFlavor::desktop_gl_2_1, so each call through it needs the same check that
// renderer_init makes before glShadeModel.
extern DesktopGlApi desktop_gl;
