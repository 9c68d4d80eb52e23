#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"

// File-system helpers of the storage manager and its cloud folder. Names from
// callers use "\" or "/"; files on disk always use "/".
namespace KyStorageFileUtils
{
// Suffix of the file a save writes before it replaces the real one.
constexpr const char* kTempSuffix = ".kytmp";
// Longest full path the storage code builds (terminator excluded).
constexpr int32_t kMaxPathLength = 4095;

// True when path, read with either separator, stays inside the folder it is
// joined to: not absolute ("/x", "\x", "C:x"), no "." or ".." segment, no
// empty segment, no control character, at most kMaxPathLength characters. One
// trailing separator is allowed (a folder). The empty path (the folder itself)
// passes only when allowEmpty is set.
bool IsContainedPath(const char* path, bool allowEmpty);

// True for a non-empty path without a ".." segment and without control
// characters; absolute paths pass.
bool IsPlainPathAllowed(const char* path);

// Copies path with every "\" turned into "/".
void ToFileSystemPath(const char* path, KyStringFixed<0>& out);

// folder + "/" + path in file-system form. False (out emptied) for an empty
// folder or a result longer than kMaxPathLength.
bool JoinPath(const char* folder, const char* path, KyStringFixed<0>& out);

// Creates every missing folder of folder (a full path), level by level. True
// when the folder exists afterwards.
bool CreateFolders(const char* folder);

// True when path ends with temp suffix (a save that never completed).
bool IsTempFile(const char* path);

enum WriteResult : int32_t
{
    kWriteDone = 0,
    kWriteOpenFailed = 1,  // the temporary file could not be created
    kWriteFailed = 2,      // writing, flushing, syncing or renaming failed
};

// Writes the bytes to path + kTempSuffix, flushes and syncs them, and renames
// that file over path (then syncs the folder). The file at path is either the
// old one or the complete new one, whatever happens; a failure removes the
// temporary file.
WriteResult WriteFileReplacing(const char* path, const void* data, size_t size);

// Appends the full path of every file under directory (which ends in "/"),
// entering sub-folders (not symbolic links to folders) depth first, in name
// order within each folder; temporary files of unfinished saves are left out.
// A folder that cannot be opened adds nothing.
void ListFiles(const char* directory, std::vector<KyStringFixed<0>>& out);

// Removes a folder and everything in it (symbolic links are removed, never
// followed). False when something could not be removed.
bool RemoveTree(const char* path);
}
