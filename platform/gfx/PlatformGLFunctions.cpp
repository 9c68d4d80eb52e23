/*
 * Fills the function table by expanding the shared list into one lookup for each entry.
 */
#include "platform/gfx/PlatformGLFunctions.h"

bool PlatformGLFunctions::Load(void* (*lookup)(const char* name), std::string& missing)
{
    missing.clear();
// X(Clear, CLEAR) looks up "glClear" and casts the result to PFNGLCLEARPROC. A null result does
// not stop the loading, so later entries are still looked up, but only the first missing name is
// kept.
#define KY_GL_LOAD(name, upper)                                                 \
    name = reinterpret_cast<PFNGL##upper##PROC>(lookup("gl" #name));            \
    if (name == nullptr && missing.empty())                                     \
        missing = "gl" #name;
    KY_GL_FUNCTIONS(KY_GL_LOAD)
#undef KY_GL_LOAD
    return missing.empty();
}
