#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/http/PlatformHttpBodyBuffer.h"

class PlatformHttpTransfer;

// What a caller asks of one web request; copied into the request.
struct PlatformHttpRequestSettings
{
    static constexpr int32_t kMethodGet = 0;
    static constexpr int32_t kMethodPut = 1;
    static constexpr int32_t kMethodPost = 2;
    // Longest host name, path (with its query) and header block taken.
    static constexpr size_t kMaxHost = 255;
    static constexpr size_t kMaxPath = 511;
    static constexpr size_t kHeaderBufferSize = 8192;

    int32_t m_method = -1;
    // 1: HTTPS (port 443 by default); anything else: plain HTTP (port 80).
    int32_t m_secure = 0;
    // 1: give up after 10 s without connecting or without data.
    int32_t m_shortTimeouts = 0;
    uint32_t m_rawHeaders = 0;  // low byte non-zero: keep the raw reply headers
    // The server's name; "name:port" picks another port.
    std::string m_host;
    std::string m_path;
    // Zero or more header lines, each ended by "\n".
    std::string m_extraHeaders;
    // Not owned: stays valid until the request is idle.
    const void* m_body = nullptr;
    int32_t m_bodyLength = 0;
};

// The signed-in user a service request is made for. Present only for a
// non-zero id; the id itself is not sent.
struct PlatformHttpRequestUserId
{
    PlatformHttpRequestUserId() = default;
    PlatformHttpRequestUserId(uint64_t id) : m_present(id != 0), m_id(id) {}  // NOLINT: converts on purpose

    bool m_present = false;
    uint64_t m_id = 0;
};

// A finished request's reply. The body stays inside the request: it is valid
// until the request is destroyed and is not zero-terminated.
struct PlatformHttpResponse
{
    int32_t m_statusCode = 0;  // 0 when no trustworthy reply arrived
    const uint8_t* m_body = nullptr;
    uint32_t m_bodySize = 0;
    std::string m_contentType;
    std::string m_rawHeaders;
    // Why the request failed after it was sent (empty when it did not).
    std::string m_error;

    void Clear();
};

// One asynchronous HTTP request: GET, PUT or POST, made on the game thread or
// a worker, carried out by the transfer worker (libcurl) and polled by its
// owner until idle. A request with a user id is a service request: it waits
// for the encrypted application ticket, then carries the caller's headers, the
// "X-ZQRN-eat" ticket line and the "Date" line, in that order. A request is
// sent once and never reused.
class PlatformHttpRequest : private PlatformHttpBodyBuffer::Allocator
{
public:
    // The transfer's progress, delivered to HttpRequestStatusCallback under
    // the request lock on the transfer worker's thread (or inside Cancel).
    enum Notification
    {
        kSendRequestComplete,
        kHeadersAvailable,
        kDataAvailable,   // info: the uint32_t count ready to read (0: the reply has ended)
        kReadComplete,    // infoLength: the count read
        kRequestError,    // info: a PlatformHttpRequestError
        kSecureFailure,   // info: a PlatformHttpRequestError
        kHandleClosing,
    };

    // Makes the request and sends it (or queues the ticket wait first). Null,
    // after a log line, when it cannot be sent.
    static PlatformHttpRequest* Create(const PlatformHttpRequestUserId& userId,
                                       const PlatformHttpRequestSettings& settings, bool verbose = false);
    // Waits until the request is idle, then frees it. Nothing for null.
    static void Destroy(PlatformHttpRequest* request);

    // Waits until idle (running the job completions and the online callbacks
    // every 33 ms meanwhile), then releases everything.
    virtual ~PlatformHttpRequest();

    // True when neither waiting for the ticket nor in flight.
    virtual bool IsIdle();
    // Clears the record; false while not idle, else fills it and answers true.
    virtual bool ReadResponse(PlatformHttpResponse& response);
    // Stops a request in flight; false when it is not in flight. It becomes
    // idle when the transfer reports its handle closing.
    virtual bool Cancel();

    void HttpRequestStatusCallback(Notification notification, const void* info, uint32_t infoLength);

    // Sends (again, once the ticket has arrived). Public for the ticket job.
    bool Send();
    // Ends a ticket wait that got no answer: the request ends unsent.
    void EndTicketWait();

    const std::string& GetPath() const { return m_settings.m_path; }

    // How the reply's bytes were handled, for measurements: pieces read, bytes
    // received, and bytes copied on the way (into the read buffer, into the
    // body, and from an outgrown body block into its successor).
    struct ReceiveStats
    {
        uint64_t m_reads = 0;
        uint64_t m_bytes = 0;
        uint64_t m_bytesCopied = 0;
    };
    ReceiveStats GetReceiveStats();

protected:
    // For owners' test doubles: a request that is never sent.
    PlatformHttpRequest();

private:
    PlatformHttpRequest(const PlatformHttpRequestUserId& userId, const PlatformHttpRequestSettings& settings,
                        bool verbose);

    bool ConstructHeaders(std::string& out);
    void CloseRequestHandle();
    void RecordEndTime();
    void ReportTime();
    void FailTransfer(const char* error);
    void* Allocate(uint32_t size) override;
    void Free(void* block) override;
    void ReleaseReadBlock();
    void OnDataAvailable(uint32_t count);
    void OnReadComplete(uint32_t count);

    PlatformHttpRequestUserId m_userId;
    PlatformHttpRequestSettings m_settings;
    bool m_verbose = false;
    bool m_rawHeadersWanted = false;

    PlatformHttpTransfer* m_transfer = nullptr;

    int32_t m_statusCode = 0;
    uint64_t m_contentLength = 0;
    std::string m_contentType;
    std::string m_rawHeaders;
    std::string m_error;

    uint8_t m_readInner[PlatformHttpBodyBuffer::kInnerSize];
    uint8_t* m_readHeap = nullptr;
    PlatformHttpBodyBuffer m_body;

    bool m_inFlight = false;
    bool m_headersReceived = false;
    bool m_receiveStarted = false;
    bool m_waitingForTicket = false;

    std::recursive_mutex m_lock;
    ReceiveStats m_stats;
    int64_t m_startTime = 0;
    int64_t m_endTime = 0;
};

// What failed, for kRequestError and kSecureFailure.
struct PlatformHttpRequestError
{
    int32_t m_result = 0;  // the step that failed
    int32_t m_error = 0;   // the transport's error code
    const char* m_text = "";
};
