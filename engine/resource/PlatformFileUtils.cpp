/*
 * Walks folders, matches file names against wildcards and turns backslashes into the slashes the
 * disk expects. ForEachFile converts the folder path, collects the matching names, sorts them, and
 * then either descends into an entry or hands its path to the callback. No state is kept between
 * calls.
 */
#include "engine/resource/PlatformFileUtils.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "engine/core/KyStringUtils.h"

namespace
{
// tolower is undefined for negative values other than EOF, which a plain char above 0x7F can be,
// hence the cast.
char FoldCase(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Name order with letter case ignored; names equal in that order keep byte order.
bool ListedBefore(const std::string& a, const std::string& b)
{
    const int32_t folded = KyStringUtils::CompareNoCase(a.c_str(), b.c_str());
    if (folded != 0)
        return folded < 0;
    // std::sort does not keep equal elements in order, so "A.pak" and "a.pak" need this tie-break;
    // the capital sorts first.
    return a < b;
}
}  // namespace

namespace PlatformFileUtils
{
std::string ToFileSystemPath(const char* path)
{
    std::string result(path != nullptr ? path : "");
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

bool ToFileSystemPath(const char* path, char* out, size_t capacity)
{
    if (path == nullptr)
        path = "";
    // The terminator is copied like any other character and ends the loop. With capacity 4, "a\b"
    // fits as "a/b", while "abcd" fills the buffer without a terminator and gives false.
    for (size_t i = 0; i < capacity; ++i)
    {
        const char c = path[i];
        out[i] = c == '\\' ? '/' : c;
        if (c == '\0')
            return true;
    }
    return false;
}

bool MatchesPattern(const char* name, const char* pattern)
{
    // Iterative match with one back-tracking point for the last "*".
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name != '\0')
    {
        if (*pattern == '*')
        {
            star = pattern++;
            resume = name;
        }
        else if (*pattern != '\0' && (*pattern == '?' || FoldCase(*pattern) == FoldCase(*name)))
        {
            ++pattern;
            ++name;
        }
        else if (star != nullptr)
        {
            // Lets the last "*" swallow one more character and retries behind it. For "aab"
            // against "*ab", the first "a" matches, "b" fails on the second "a", and the retry
            // from there matches "ab".
            pattern = star + 1;
            name = ++resume;
        }
        else
        {
            return false;
        }
    }
    // Stars left over match the empty rest of the name; any other leftover character means no
    // match.
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

void ForEachFile(const char* folder, const char* pattern, void* object, ForEachFileCallback callback)
{
    if (folder == nullptr || pattern == nullptr || callback == nullptr)
        return;
    std::string base = ToFileSystemPath(folder);
    // An empty folder stays empty: "." is opened below, and the paths passed on carry no prefix.
    if (!base.empty() && base.back() != '/')
        base += '/';

    DIR* dir = opendir(base.empty() ? "." : base.c_str());
    if (dir == nullptr)
        return;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir))
    {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        // The pattern applies to sub-folders too: with "*.pak" a folder "maps" is skipped, but one
        // named "old.pak" is walked.
        if (MatchesPattern(name, pattern))
            names.emplace_back(name);
    }
    // Closed before the entries are visited, so nested walks do not each hold a folder open.
    closedir(dir);
    std::sort(names.begin(), names.end(), ListedBefore);

    for (const std::string& name : names)
    {
        const std::string path = base + name;
        struct stat info;
        // lstat describes a link itself, so the folder test below is true for real folders only.
        // An entry that has gone since the listing is skipped.
        if (lstat(path.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
        {
            ForEachFile(path.c_str(), pattern, object, callback);
            continue;
        }
        // A link is passed on when it leads to something other than a folder;
        // links to folders could lead back up the tree and are not walked.
        if (S_ISLNK(info.st_mode) && (stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)))
            continue;
        // The path string lives only until the callback returns; a callback that keeps it has to
        // copy it.
        callback(object, path.c_str());
    }
}

uint32_t GetFileSize(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return 0;
    struct stat info;
    if (stat(ToFileSystemPath(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    // Keeps the low 32 bits: a file of 4294967306 bytes gives 10.
    return static_cast<uint32_t>(static_cast<uint64_t>(info.st_size));
}
}  // namespace PlatformFileUtils
