#pragma once

#include <cstdint>
#include <cstdio>

// One read-only file of the resource file system (opened "rb"), closed when the
// object ends. Paths may use "\" or "/"; "\" becomes "/" on the way to the disk.
class PlatformResourceFile
{
public:
    PlatformResourceFile() = default;
    ~PlatformResourceFile() { Close(); }

    PlatformResourceFile(const PlatformResourceFile&) = delete;
    PlatformResourceFile& operator=(const PlatformResourceFile&) = delete;

    // Closes a file still held first. Logs "invalid filename" for a null or empty
    // path and "failed to open '%s'" when the file cannot be opened.
    bool Open(const char* path);
    // Bytes read; 0 (logged) without an open file, a null buffer or a count of 0.
    uint32_t Read(void* buffer, uint32_t count);
    // Moves the read position forward by count bytes from where it is.
    void Seek(uint32_t count);
    void Close();

    bool IsOpen() const { return m_file != nullptr; }
    // The open file's size in bytes; 0 without one.
    uint64_t GetSize() const;

private:
    FILE* m_file = nullptr;
};
