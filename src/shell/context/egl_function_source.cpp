/*
 * Decides the lookup order: version 1.5 or either extension is enough for EGL first.
 */
#include "shell/context/egl_function_source.hpp"

#include "shell/context/extension_list.hpp"

EglFunctionSource choose_egl_function_source(int major, int minor, std::string_view display_extensions,
                                             std::string_view client_extensions)
{
    // Major is compared first, so 2.0 passes although its minor is below 5; 1.4 does not.
    const bool at_least_1_5 = major > 1 || (major == 1 && minor >= 5);
    if (at_least_1_5 || has_extension(display_extensions, "EGL_KHR_get_all_proc_addresses") ||
        has_extension(client_extensions, "EGL_KHR_client_get_all_proc_addresses")) {
        return EglFunctionSource::egl_first;
    }
    return EglFunctionSource::gles_library_first;
}
