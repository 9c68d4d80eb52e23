/*
 * Compiles the stb_vorbis decoder into this translation unit and wraps its decoding of a whole Ogg
 * Vorbis file in memory, so callers need only the small header.
 */
#include "platform/audio/PlatformStbVorbis.h"

#include <cstdlib>

// The decoder is a third-party single-file library; its own warnings are not ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wunused-value"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmisleading-indentation"
#define STB_VORBIS_NO_STDIO
#include <stb/stb_vorbis.h>
#pragma GCC diagnostic pop

int PlatformStbVorbis::DecodeMemory(const unsigned char* bytes, int size, int* channels, int* rate, short** output)
{
    return stb_vorbis_decode_memory(bytes, size, channels, rate, output);
}

// stb_vorbis allocates the output with malloc, so it must be released with free and not with
// delete.
void PlatformStbVorbis::Free(short* output) { std::free(output); }
