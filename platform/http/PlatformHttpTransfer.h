#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/http/PlatformHttpReplyParser.h"

class PlatformHttpRequest;
struct PlatformHttpRequestSettings;

// One request's transfer on the process's transfer worker: a libcurl easy
// handle driven by one multi handle on one worker thread. It turns libcurl's
// callbacks into the request's notifications: the end of the reply's header
// block gives "send complete" and "headers available", each body piece "data
// available" followed by "read complete" once the request has read it, the end
// of the reply "data available" with 0, a failure "request error" or "secure
// failure", and the release of the handle "handle closing", always last.
class PlatformHttpTransfer
{
public:
    // Builds the transfer for a request; null with a reason when libcurl
    // refuses an option. headerLines: "Name: value" lines, each ended by "\n".
    static PlatformHttpTransfer* Open(PlatformHttpRequest& request, const PlatformHttpRequestSettings& settings,
                                      const std::string& headerLines, std::string& error);
    // Hands the transfer to the worker. It belongs to the worker from now on.
    void Start();
    // Stops the transfer. The worker releases it and reports "handle closing";
    // the caller must not touch it again.
    void Close();
    // Inside "data available": copies the offered bytes (count at most the
    // offered count) into buffer. False when nothing is on offer.
    bool ReadData(void* buffer, uint32_t count);
    // The reply's header block, complete from "headers available" on.
    const PlatformHttpReplyParser& GetReply() const { return m_reply; }

    // For the worker.
    void* m_easy = nullptr;
    void* m_headerList = nullptr;
    PlatformHttpRequest& m_request;
    std::atomic<bool> m_closing{false};
    bool m_started = false;
    bool m_headersDelivered = false;
    const char* m_replyError = nullptr;
    const uint8_t* m_offered = nullptr;
    uint32_t m_offeredCount = 0;
    uint32_t m_readCount = 0;
    char m_errorBuffer[256] = {};

    static size_t OnHeaderLine(char* line, size_t size, size_t count, void* context);
    static size_t OnBodyPiece(char* data, size_t size, size_t count, void* context);
    void OnDone(int32_t result);
    ~PlatformHttpTransfer();

private:
    PlatformHttpTransfer(PlatformHttpRequest& request, bool keepRawHeaders)
        : m_request(request), m_reply(keepRawHeaders)
    {
    }

    PlatformHttpReplyParser m_reply;
};
