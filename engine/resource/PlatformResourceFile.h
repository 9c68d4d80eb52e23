#pragma once

#include <cstdint>

// One read-only file of the resource file system, closed when the object ends.
// Paths may use "\" or "/"; "\" becomes "/" on the way to the disk. Reads at a
// given offset (ReadAt) do not move the read position and may run on several
// threads at once, so that one open package serves every load from it.
class PlatformResourceFile
{
public:
    PlatformResourceFile() = default;
    ~PlatformResourceFile() { Close(); }

    PlatformResourceFile(const PlatformResourceFile&) = delete;
    PlatformResourceFile& operator=(const PlatformResourceFile&) = delete;

    // Closes a file still held first. Logs "invalid filename" for a null or empty
    // path and "failed to open '%s'" when the file cannot be opened (unless
    // logFailure is false).
    //
    // Without checkFile the open is all that is done: GetSize answers 0, and a
    // folder is told from a file only when reading it fails (for a caller that
    // knows the size from a scan and reads once).
    bool Open(const char* path, bool logFailure = true, bool checkFile = true);
    // Open without checkFile for a path whose first folderBytes bytes name a
    // folder held open in folder: the rest of the path is opened from there,
    // which spares the system the walk down to the folder on every open. When
    // that open fails, or without an open folder, the whole path is opened as
    // Open does. Nothing is logged.
    bool OpenUnder(const PlatformResourceFile* folder, const char* path, uint32_t folderBytes);
    // Bytes read; 0 (logged) without an open file, a null buffer or a count of 0.
    uint32_t Read(void* buffer, uint32_t count);
    // Bytes read at offset, fewer at the end of the file; the read position
    // stays. 0 (logged) as for Read.
    uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t count) const;
    // One read at offset, as the system answers it: fewer bytes than asked at
    // the end of the file, 0 for an error, the end, a folder or no open file
    // (not logged).
    uint32_t ReadOnceAt(uint64_t offset, void* buffer, uint32_t count) const;
    // Moves the read position forward by count bytes from where it is.
    void Seek(uint32_t count);
    void Close();

    bool IsOpen() const { return m_descriptor >= 0; }
    // The open file's size in bytes when it was opened; 0 without one.
    uint64_t GetSize() const { return m_size; }

private:
    int m_descriptor = -1;
    uint64_t m_position = 0;
    uint64_t m_size = 0;  // from the check that Open makes anyway
};
