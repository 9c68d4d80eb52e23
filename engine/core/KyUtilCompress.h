#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "engine/core/KyStringFixed.h"

// zlib behind three jobs: a compressed buffer with a small versioned header
// (large text messages sent over the network), plain zlib streams (resource
// package entries) and a ZIP archive holding one file (the gameplay metrics
// text packed before upload). Every function may be called from any thread.
//
// Compressed buffer: a 16-byte header {version 1, 3 zero bytes, uncompressed
// size u32 little-endian, 8 zero bytes} followed by a zlib stream.
namespace KyUtilCompress
{
constexpr uint32_t kHeaderSize = 16;
constexpr uint8_t kHeaderVersion = 1;
// Largest uncompressed size that a compressed buffer or an archive may claim.
// Headers come from other machines; a larger claim is refused before anything
// is allocated for it. The largest text the game sends is 4 MiB.
constexpr uint32_t kMaxDecompressedSize = 16u << 20;

// Allocation functions for zlib's work buffers. Unless both are given, zlib
// uses its own. Each compression call takes the pair current at its start and releases
// what it allocated through the same pair.
using AllocFunction = void* (*)(size_t bytes);
using FreeFunction = void (*)(void* pointer);
void SetAllocator(AllocFunction alloc, FreeFunction free);

// Compresses data behind the header into out. On entry inOutCapacity is the
// size of out; on success it becomes 16 + the stream's length; on failure
// (including output that does not fit) it becomes 0.
bool Deflate(const void* data, uint32_t size, void* out, uint32_t& inOutCapacity);

// The header's uncompressed size; 0 after logging an error when the buffer is
// shorter than the header, the version is not 1 or the size is above
// kMaxDecompressedSize.
uint32_t GetDecompressedSize(const void* buffer, uint32_t bufferSize);

// Inflates a buffer written by Deflate (bufferSize includes the header) into
// out. True only when the stream is intact and ends after exactly the size
// the header claims; that size must fit in outCapacity. Failures are logged.
bool Inflate(const void* buffer, uint32_t bufferSize, void* out, uint32_t outCapacity);

// Inflates one zlib stream (no header of ours) into out. True when the stream
// ends within outCapacity bytes; the number of bytes written goes to
// outWritten when given. No log: callers report their own errors.
bool InflateData(const void* data, uint32_t size, void* out, uint32_t outCapacity,
                 uint32_t* outWritten = nullptr);

// Builds a single-file ZIP archive (deflate, stamped with the current local
// time) in a new buffer that the caller releases with delete[]. An empty file
// name is refused with "Invalid filename".
bool CompressNewBufferZipFormat(const void* data, uint32_t size, const char* fileName, uint8_t*& outNewBuffer,
                                uint32_t& outArchiveSize);

// Reads an archive of exactly one stored or deflated file: its name and its
// data in a new buffer that the caller releases with delete[] (non-null also
// for an empty file). Truncated, inconsistent or corrupt archives, and files
// above kMaxDecompressedSize, are refused with "Invalid zip archive: %s".
bool DecompressZipFormat(const void* archive, uint32_t archiveSize, KyStringFixed<64>& outFileName,
                         uint8_t*& outNewBuffer, uint32_t& outSize);

// The DOS time and date of a moment in local time; years before 1980 and
// after 2107 are held at the ends of the range.
void MakeDosDateTime(time_t time, uint16_t& outDosTime, uint16_t& outDosDate);
}
