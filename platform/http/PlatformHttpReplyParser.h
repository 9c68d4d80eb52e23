#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reads the header block of an HTTP reply, one line at a time as the transport
// hands them over (status line, header lines, the empty line). Interim replies
// (1xx) are skipped. Everything in it comes from outside: lengths are checked
// before anything is kept, and a block that breaks a rule ends in an error
// with a text saying which.
class PlatformHttpReplyParser
{
public:
    // The header block of one reply may not exceed this many bytes.
    static constexpr size_t kMaxHeaderBlock = 64 * 1024;
    // Content-Length and Content-Type values longer than this are not read.
    static constexpr size_t kMaxValueLength = 31;

    enum Result
    {
        kMore,      // the line was taken; more lines follow
        kComplete,  // the final reply's header block has ended
        kError,     // the block is malformed; GetError says why
    };

    explicit PlatformHttpReplyParser(bool keepRawHeaders = false) : m_keepRawHeaders(keepRawHeaders) {}

    // One line, with or without its CR LF ending.
    Result AddLine(const char* line, size_t length);

    bool IsComplete() const { return m_complete; }
    int32_t GetStatusCode() const { return m_statusCode; }
    // 0 when absent or unreadable.
    uint64_t GetContentLength() const { return m_contentLength; }
    bool HasContentLength() const { return m_hasContentLength; }
    const std::string& GetContentType() const { return m_contentType; }
    // The final reply's lines, CR LF separated (kept only when asked for).
    const std::string& GetRawHeaders() const { return m_rawHeaders; }
    const char* GetError() const { return m_error; }

private:
    Result Fail(const char* error);
    void ResetReply();

    bool m_keepRawHeaders;
    bool m_sawStatus = false;
    bool m_complete = false;
    int32_t m_statusCode = 0;
    uint64_t m_contentLength = 0;
    bool m_hasContentLength = false;
    std::string m_contentType;
    std::string m_rawHeaders;
    size_t m_blockBytes = 0;
    const char* m_error = nullptr;
};
