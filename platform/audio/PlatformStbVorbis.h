#pragma once

// The Ogg Vorbis decoder, compiled once in PlatformStbVorbis.c.
namespace PlatformStbVorbis
{
// Decodes a whole file; answers frames (negative on failure) and a buffer to free with Free.
int DecodeMemory(const unsigned char* bytes, int size, int* channels, int* rate, short** output);
void Free(short* output);
}  // namespace PlatformStbVorbis
