/*
 * Turns header lines into a status code, a content length and a content type with a small state
 * machine in AddLine: the first line must be a status line, later ones are name and value pairs,
 * and an empty line ends the block. ResetReply starts over after an interim reply, while Fail
 * stores an error that makes each later call fail too.
 */
#include "platform/http/PlatformHttpReplyParser.h"

#include <cstring>
#include <strings.h>

namespace
{
bool PlatformHttpReplyIsDigit(char c) { return c >= '0' && c <= '9'; }

// Strict unsigned decimal without sign or spaces; false on overflow.
bool PlatformHttpReplyParseDecimal(const char* text, size_t length, uint64_t& out)
{
    if (length == 0)
        return false;
    uint64_t value = 0;
    for (size_t i = 0; i < length; ++i)
    {
        if (!PlatformHttpReplyIsDigit(text[i]))
            return false;
        const uint64_t digit = uint64_t(text[i] - '0');
        // Tested before multiplying, so the next step cannot wrap: after 1844674407370955161 a
        // digit 5 still fits and a 6 is refused.
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

bool PlatformHttpReplyNameIs(const char* name, size_t length, const char* wanted)
{
    return std::strlen(wanted) == length && strncasecmp(name, wanted, length) == 0;
}
}  // namespace

PlatformHttpReplyParser::Result PlatformHttpReplyParser::Fail(const char* error)
{
    m_error = error;
    m_complete = false;
    return kError;
}

void PlatformHttpReplyParser::ResetReply()
{
    // m_blockBytes is not reset, so interim replies count toward the same limit as the final one.
    m_sawStatus = false;
    m_complete = false;
    m_statusCode = 0;
    m_contentLength = 0;
    m_hasContentLength = false;
    m_contentType.clear();
    m_rawHeaders.clear();
}

PlatformHttpReplyParser::Result PlatformHttpReplyParser::AddLine(const char* line, size_t length)
{
    if (m_error)
        return kError;
    if (m_complete)
        return Fail("header line after the end of the header block");
    // Counted before the line ending is stripped, so CR and LF use up the limit too.
    m_blockBytes += length;
    if (m_blockBytes > kMaxHeaderBlock)
        return Fail("reply headers longer than 64 KiB");
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        --length;
    if (std::memchr(line, '\0', length) != nullptr)
        return Fail("zero byte in the reply headers");

    if (!m_sawStatus)
    {
        // "HTTP/1.1 200 OK", "HTTP/2 404"
        if (length < 10 || std::strncmp(line, "HTTP/", 5) != 0)
            return Fail("reply does not start with an HTTP status line");
        const char* space = static_cast<const char*>(std::memchr(line, ' ', length));
        // The count includes the space, so at least three characters follow it; the three-digit
        // parse below relies on that to stay inside the line.
        if (space == nullptr || size_t(line + length - space) < 4)
            return Fail("malformed HTTP status line");
        const char* code = space + 1;
        const size_t rest = size_t(line + length - code);
        uint64_t status = 0;
        // In "HTTP/1.1 200 OK" rest is 6 and code[3] is a space, giving 200. A code of "2000"
        // fails on code[3], and "099" fails as below 100.
        if (!PlatformHttpReplyParseDecimal(code, 3, status) || (rest > 3 && code[3] != ' ') || status < 100)
            return Fail("malformed HTTP status code");
        m_statusCode = int32_t(status);
        m_sawStatus = true;
        if (m_keepRawHeaders)
            m_rawHeaders.append(line, length).append("\r\n");
        return kMore;
    }

    if (length == 0)
    {
        if (m_statusCode < 200)
        {
            // An interim reply: the real one follows.
            ResetReply();
            return kMore;
        }
        m_complete = true;
        if (m_keepRawHeaders)
            m_rawHeaders.append("\r\n");
        return kComplete;
    }

    if (m_keepRawHeaders)
        m_rawHeaders.append(line, length).append("\r\n");
    const char* colon = static_cast<const char*>(std::memchr(line, ':', length));
    if (colon == nullptr)
        return Fail("reply header line without a colon");
    const size_t nameLength = size_t(colon - line);
    const char* value = colon + 1;
    size_t valueLength = length - nameLength - 1;
    // Blanks around the value must go, because the decimal parser refuses them.
    while (valueLength > 0 && (*value == ' ' || *value == '\t'))
        ++value, --valueLength;
    while (valueLength > 0 && (value[valueLength - 1] == ' ' || value[valueLength - 1] == '\t'))
        --valueLength;

    if (PlatformHttpReplyNameIs(line, nameLength, "Content-Length"))
    {
        uint64_t contentLength = 0;
        if (valueLength > kMaxValueLength || !PlatformHttpReplyParseDecimal(value, valueLength, contentLength))
            return Fail("unreadable Content-Length");
        // A repeated header with the same number is accepted.
        if (m_hasContentLength && contentLength != m_contentLength)
            return Fail("conflicting Content-Length headers");
        m_contentLength = contentLength;
        m_hasContentLength = true;
    }
    else if (PlatformHttpReplyNameIs(line, nameLength, "Content-Type") && valueLength <= kMaxValueLength)
    {
        // A Content-Type over the limit is passed over without an error, unlike a Content-Length.
        m_contentType.assign(value, valueLength);
    }
    return kMore;
}
