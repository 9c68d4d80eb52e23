#pragma once

#include <cstdint>
#include <string>

// The folder walk and file queries of the resource file system. Paths may use
// "\" or "/"; "\" becomes "/" on the way to the disk.
namespace PlatformFileUtils
{
using ForEachFileCallback = void (*)(void* object, const char* path);

// Calls callback(object, folder + name) for every entry of the folder whose name
// matches the pattern ("*" and "?" wildcards, letter case ignored); a matching
// sub-folder is walked with the same pattern instead. Entries come in name order
// (letter case ignored), so which of two packages is listed first does not
// depend on the file system. "." and "..", and links to folders, are never
// followed. The paths passed on use "/" between folder and name.
void ForEachFile(const char* folder, const char* pattern, void* object, ForEachFileCallback callback);

// The file's size in bytes (its low 32 bits), 0 when it cannot be examined.
uint32_t GetFileSize(const char* path);

// The path with every "\" turned into "/".
std::string ToFileSystemPath(const char* path);
// The same into a caller's buffer, terminated; false (buffer unspecified)
// when the path and its terminator do not fit in capacity bytes.
bool ToFileSystemPath(const char* path, char* out, size_t capacity);

// Windows-style wildcard match of a file name ("*" any run, "?" one character),
// letter case ignored.
bool MatchesPattern(const char* name, const char* pattern);
}
