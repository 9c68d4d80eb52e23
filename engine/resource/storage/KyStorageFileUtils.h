#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"

// File-system helpers of the storage manager and its cloud folder. Names from
// callers use "\" or "/"; files on disk always use "/".
namespace KyStorageFileUtils
{
// Start of the name of the temporary file a save writes (in the folder of the
// real file) before it replaces the real one; the rest is made unique by
// mkstemp. The path checks below refuse every path with a segment that starts
// like this, so no caller can name or overwrite such a file.
constexpr const char* kTempPrefix = ".kytmp-";
// Longest full path the storage code builds (terminator excluded).
constexpr int32_t kMaxPathLength = 4095;

// True when path, read with either separator, stays inside the folder it is
// joined to: not absolute ("/x", "\x", "C:x"), no "." or ".." segment, no
// empty segment, no control character, no segment starting with kTempPrefix,
// at most kMaxPathLength characters. One trailing separator is allowed (a
// folder). The empty path (the folder itself) passes only when allowEmpty is set.
bool IsContainedPath(const char* path, bool allowEmpty);

// True for a non-empty path without a ".." segment, without a segment starting
// with kTempPrefix and without control characters; absolute paths pass.
bool IsPlainPathAllowed(const char* path);

// Copies path with every "\" turned into "/".
void ToFileSystemPath(const char* path, KyStringFixed<0>& out);

// folder + "/" + path in file-system form. False (out emptied) for an empty
// folder or a result longer than kMaxPathLength.
bool JoinPath(const char* folder, const char* path, KyStringFixed<0>& out);

// Creates every missing folder of folder (a full path), level by level. True
// when the folder exists afterwards.
bool CreateFolders(const char* folder);

// True when the path's last segment starts with kTempPrefix (a save in
// progress, or one that never completed).
bool IsTempFile(const char* path);

// Removes the temporary files of saves (kTempPrefix) that an earlier run left
// in the folder when it died mid-save. Only the storage thread writes them, so
// none of them is in use while it runs this.
void RemoveStaleTempFiles(const char* folder);

enum WriteResult : int32_t
{
    kWriteDone = 0,
    kWriteOpenFailed = 1,  // the temporary file could not be created
    kWriteFailed = 2,      // writing, flushing, syncing or renaming failed
};

// Removes stale temporary files from path's folder, writes the bytes to a new
// temporary file there (kTempPrefix + a unique part), flushes and syncs them,
// and renames that file over path (then syncs the folder). The file at path is
// either the old one or the complete new one, whatever happens; a failure
// removes the temporary file. A new file gets mode 0644; a replaced one keeps
// its mode.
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
