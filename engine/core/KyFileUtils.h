#pragma once

#include <cstddef>

// Path helpers of the storage layer. Both '/' and '\' are accepted as separators.
namespace KyFileUtils
{
// folderOut = drive and folder (up to and including the last separator, or a
// leading "X:" drive when there is no separator), fileOut = name and extension.
// Each is cut to its buffer size (terminator included); a null buffer or a size of
// 0 skips that part. A null path splits like an empty one. Returns true.
bool SplitPath(const char* path, char* folderOut, size_t folderSize, char* fileOut, size_t fileSize);

// Creates every missing folder of path, parents first; separators are written as
// '/'. A segment of one character is not created at its separator, and a segment
// ending with ':' (a drive) is skipped. True when every folder exists afterwards;
// false when a folder cannot be created, a part of the path exists but is not a
// folder, or the path is too long. An empty or null path gives true.
bool CreateDirectories(const char* path);
}
