// zb_sdl_balls: a comparator of the whole-process benchmark. The toy as a
// user writes it on SDL2: the program's scene, window settings and pacing,
// drawn in plain OpenGL 2.1 (comparator_balls.cpp).

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <string>

#include "comparator_balls.hpp"
#include "frame_loop.hpp"
#include "program_window.hpp"

int main(int, char**)
{
    ask_for_punctual_wake_ups(); // as the program does
    const WindowConfig config = program_window_config();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    // At the screen origin, as the program's window opens (where the
    // benchmark's pointer path expects it).
    SDL_Window* window = SDL_CreateWindow(std::string(config.title).c_str(), 0, 0, config.width,
                                          config.height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    if (window == nullptr) {
        SDL_Quit();
        return 1;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) {
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 1;
    }
    SDL_GL_SetSwapInterval(1);

    SDL_SysWMinfo system{};
    SDL_VERSION(&system.version);
    if (!SDL_GetWindowWMInfo(window, &system) || system.subsystem != SDL_SYSWM_X11) {
        SDL_GL_DeleteContext(context);
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 1;
    }

    Balls balls;
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    start_balls(balls, width, height, read_display_scale(system.info.x11.display));
    float pointer_x = 0.0f;
    float pointer_y = 0.0f;
    bool running = true;
    while (running) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) {
                running = false;
            } else if (event.type == SDL_MOUSEMOTION) {
                pointer_x = static_cast<float>(event.motion.x);
                pointer_y = static_cast<float>(event.motion.y);
            } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                resize_balls(balls, event.window.data1, event.window.data2);
            }
        }
        draw_balls(balls, pointer_x, pointer_y);
        SDL_GL_SwapWindow(window);
        pace_balls(balls);
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
