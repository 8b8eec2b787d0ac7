#pragma once

#include <string>

// Path of the generated file, relative to the repository root.
inline constexpr const char* icon_source_path = "src/icon/program_icon.cpp";

// The complete text of src/icon/program_icon.cpp: the rendered icon images
// as constant arrays and the program_icon table that refers to them.
std::string icon_source_text();
