/*
 * Drives one HTTP request from its settings to a stored reply. Send either queues an
 * EncryptedAppTicketCreator, whose OnCreated calls Send again, or builds the headers and starts a
 * transfer. From then on the transfer reports through HttpRequestStatusCallback, which stores the
 * status and headers, hands out read buffers and appends each piece to m_body. m_lock guards this
 * state and is recursive because closing a transfer can call back on the same thread. A request is
 * idle when m_waitingForTicket and m_inFlight are both false; once a transfer has started, its
 * kHandleClosing notification is what clears m_inFlight.
 */
#include "platform/http/PlatformHttpRequest.h"

#include "platform/http/PlatformHttpHost.h"
#include "platform/http/PlatformHttpTransfer.h"
#include "platform/http/PlatformUtilNetworkDefs.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <chrono>
#include <cinttypes>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

namespace
{
constexpr const char* kHttpSendFunction = "PlatformHttpRequest::Send";
constexpr const char* kHttpHeadersFunction = "PlatformHttpRequest::ConstructHeaders";
constexpr const char* kHttpCallbackFunction = "PlatformHttpRequest::HttpRequestStatusCallback";
constexpr auto kHttpDestroyPollInterval = std::chrono::milliseconds(33);

int64_t PlatformHttpNowSeconds() { return int64_t(std::time(nullptr)); }

// Standard Base64 (RFC 4648, "=" padding, no line breaks).
std::string PlatformHttpBase64(const uint8_t* bytes, uint32_t count)
{
    // Four characters for each started group of three bytes, plus one for the zero that
    // EVP_EncodeBlock writes: 5 bytes need 4 * 2 + 1 = 9. The resize below drops that zero again,
    // leaving 8.
    std::string text(4 * ((size_t(count) + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes, int(count));
    text.resize(length > 0 ? size_t(length) : 0);
    return text;
}

// Waits for the layer's answer to the ticket request on a worker thread, then
// resumes the request on the game thread: it is sent with or without the
// ticket line, or, when no answer came in time, it ends unsent.
class EncryptedAppTicketCreator : public PlatformHttpJob
{
public:
    explicit EncryptedAppTicketCreator(PlatformHttpRequest& request) : m_request(request) {}

    // Runs without the request's lock. All it reads of the request is the path, which does not
    // change after construction.
    void Create() override
    {
        m_gotAnswer = false;
        // When the ticket cannot even be asked for, m_gotAnswer stays false and OnCreated ends the
        // wait without polling.
        if (!PlatformUtilNetworkDefs::RequestEncryptedAppTicket())
            return;
        // The limit is read on every poll, so that a wait already under way
        // follows a limit changed meanwhile.
        const auto started = std::chrono::steady_clock::now();
        for (;;)
        {
            const uint32_t limitMs = PlatformUtilNetworkDefs::GetTicketWaitLimitMs();
            const auto deadline = started + std::chrono::milliseconds(limitMs);
            uint8_t* bytes = nullptr;
            uint32_t count = 0;
            // Just the fact of an answer counts here; the bytes are dropped, since Send and
            // ConstructHeaders fetch the ticket themselves.
            if (PlatformUtilNetworkDefs::GetEncryptedAppTicket(bytes, count))
            {
                delete[] bytes;
                m_gotAnswer = true;
                return;
            }
            // Tested after the poll, so even a limit of 0 ms gets one try.
            if (std::chrono::steady_clock::now() >= deadline)
            {
                PlatformHttpLog(PlatformHttpHost::kLevelError, "PlatformHttpRequest::EncryptedAppTicketCreator::Create",
                                "No encrypted app ticket arrived within %u ms; request %s is not sent", limitMs,
                                m_request.GetPath().c_str());
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(PlatformUtilNetworkDefs::kTicketPollMs));
        }
    }

    void OnCreated() override
    {
        if (m_gotAnswer)
            m_request.Send();
        else
            m_request.EndTicketWait();
    }

private:
    // Not owned. It stays valid because the request's destructor keeps looping until
    // m_waitingForTicket is cleared, which for a queued job happens through OnCreated.
    PlatformHttpRequest& m_request;
    bool m_gotAnswer = false;
};
// A request whose host, path or method cannot go out is refused before any
// ticket is asked for, so that it never waits for one in vain.
bool PlatformHttpRequestSettingsFit(const PlatformHttpRequestSettings& settings)
{
    if (settings.m_host.empty() || settings.m_host.size() > PlatformHttpRequestSettings::kMaxHost)
    {
        PlatformHttpLog(PlatformHttpHost::kLevelError, kHttpSendFunction,
                        "Host name of %zu characters does not fit its %zu-character buffer; request refused",
                        settings.m_host.size(), PlatformHttpRequestSettings::kMaxHost);
        return false;
    }
    // Unlike the host, an empty path passes.
    if (settings.m_path.size() > PlatformHttpRequestSettings::kMaxPath)
    {
        PlatformHttpLog(PlatformHttpHost::kLevelError, kHttpSendFunction,
                        "Path of %zu characters does not fit its %zu-character buffer; request refused",
                        settings.m_path.size(), PlatformHttpRequestSettings::kMaxPath);
        return false;
    }
    // The default method of -1 fails here, so a caller has to choose one.
    if (settings.m_method < PlatformHttpRequestSettings::kMethodGet ||
        settings.m_method > PlatformHttpRequestSettings::kMethodPost)
    {
        PlatformHttpLog(PlatformHttpHost::kLevelError, kHttpSendFunction, "Unknown request method %d; request refused",
                        settings.m_method);
        return false;
    }
    return true;
}
}  // namespace

void PlatformHttpResponse::Clear()
{
    m_statusCode = 0;
    // The bytes belong to the request, so the pointer is dropped and nothing is freed.
    m_body = nullptr;
    m_bodySize = 0;
    m_contentType.clear();
    m_rawHeaders.clear();
    m_error.clear();
}

// The body buffer takes its heap blocks from this object's own Allocate and Free, so they are
// logged when m_verbose is set. Its constructor merely stores the reference, so *this can be
// passed this early.
PlatformHttpRequest::PlatformHttpRequest() : m_body(*this) {}

PlatformHttpRequest::PlatformHttpRequest(const PlatformHttpRequestUserId& userId,
                                         const PlatformHttpRequestSettings& settings, bool verbose)
    : m_userId(userId), m_settings(settings), m_verbose(verbose), m_body(*this)
{
}

PlatformHttpRequest* PlatformHttpRequest::Create(const PlatformHttpRequestUserId& userId,
                                                 const PlatformHttpRequestSettings& settings, bool verbose)
{
    auto* request = new PlatformHttpRequest(userId, settings, verbose);
    // A failed first Send leaves both m_waitingForTicket and m_inFlight false, so the delete does
    // not get stuck in the destructor's wait.
    if (!request->Send())
    {
        delete request;
        return nullptr;
    }
    return request;
}

void PlatformHttpRequest::Destroy(PlatformHttpRequest* request) { delete request; }

PlatformHttpRequest::~PlatformHttpRequest()
{
    // Destruction does not cancel anything: it waits for the transfer to end by itself. An owner
    // who wants a quick end calls Cancel first.
    for (;;)
    {
        {
            // Held for the test alone. Were it kept during the sleep, a transfer worker could not
            // deliver the notification this loop is waiting for.
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            if (!m_waitingForTicket && !m_inFlight)
                break;
        }
        // The ticket job's completion and the layer's answer arrive through
        // these pumps, so a request waiting for them can still finish.
        std::this_thread::sleep_for(kHttpDestroyPollInterval);
        PlatformHttpHost::Get()->RunPendingWork();
    }
    ReleaseReadBlock();
    m_body.Reset();
}

bool PlatformHttpRequest::IsIdle()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return !m_waitingForTicket && !m_inFlight;
}

bool PlatformHttpRequest::ReadResponse(PlatformHttpResponse& response)
{
    response.Clear();
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_waitingForTicket || m_inFlight)
        return false;
    response.m_statusCode = m_statusCode;
    response.m_bodySize = m_body.GetSize();
    // Points into the request's own buffer, not at a copy. An empty body gives null, although
    // GetData would return the inner buffer.
    response.m_body = response.m_bodySize > 0 ? m_body.GetData() : nullptr;
    response.m_contentType = m_contentType;
    response.m_rawHeaders = m_rawHeaders;
    response.m_error = m_error;
    return true;
}

bool PlatformHttpRequest::Cancel()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // A request still waiting for its ticket is not in flight, so it cannot be cancelled. A second
    // Cancel is refused as well, because the first one cleared m_transfer even if m_inFlight is
    // still set.
    if (!m_inFlight || m_transfer == nullptr)
        return false;
    RecordEndTime();
    m_error = "cancelled";
    CloseRequestHandle();
    return true;
}

void PlatformHttpRequest::EndTicketWait()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_waitingForTicket = false;
    m_error = "no encrypted app ticket";
    RecordEndTime();
    ReportTime();
}

// A service request may pass through here twice. The first pass finds no ticket answer, queues the
// job and returns true; the second comes from OnCreated, finds the answer and opens the transfer.
// True therefore means sent or waiting, not that a transfer exists.
bool PlatformHttpRequest::Send()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!PlatformHttpRequestSettingsFit(m_settings))
        return false;
    if (m_userId.m_present)
    {
        uint8_t* bytes = nullptr;
        uint32_t count = 0;
        // False means that no answer has come yet. True with no bytes is an answer too: the
        // request goes on without the ticket line.
        if (!PlatformUtilNetworkDefs::GetEncryptedAppTicket(bytes, count))
        {
            // Marked before queueing: the job may finish on another thread
            // before this call returns.
            m_waitingForTicket = true;
            // Start of the wait, so that EndTicketWait can report how long it lasted. It is set
            // anew when the transfer starts.
            m_startTime = PlatformHttpNowSeconds();
            // The host owns the job even when it refuses it, so it must not be deleted here.
            if (!PlatformHttpHost::Get()->QueueJob(new EncryptedAppTicketCreator(*this)))
            {
                m_waitingForTicket = false;
                PlatformHttpLog(PlatformHttpHost::kLevelError, kHttpSendFunction,
                                "Cannot create async resource creator to request a steam encrypted app ticket");
                return false;
            }
            return true;
        }
        // The ticket was fetched just to learn whether an answer exists; ConstructHeaders fetches
        // it again. This copy is wiped before its memory is given back.
        if (bytes)
            OPENSSL_cleanse(bytes, count);
        delete[] bytes;
    }

    m_inFlight = false;
    m_headersReceived = false;
    m_receiveStarted = false;
    // Ends the ticket wait on the second pass. m_lock is held until Send returns, so IsIdle cannot
    // catch the moment between this and the setting of m_inFlight.
    m_waitingForTicket = false;
    m_rawHeadersWanted = (m_settings.m_rawHeaders & 0xFF) != 0;
    m_statusCode = 0;
    m_contentLength = 0;
    m_contentType.clear();
    m_rawHeaders.clear();
    m_error.clear();
    ReleaseReadBlock();
    m_body.Reset();

    std::string headers;
    if (!ConstructHeaders(headers))
        return false;

    PlatformHttpLog(PlatformHttpHost::kLevelStatus, kHttpSendFunction, "Calling WinHttpOpen...");
    std::string error;
    m_transfer = PlatformHttpTransfer::Open(*this, m_settings, headers, error);
    // The block may hold the encoded ticket, so it is wiped before the result is tested, whether
    // Open succeeded or not.
    OPENSSL_cleanse(headers.data(), headers.size());
    if (m_transfer == nullptr)
    {
        PlatformHttpLog(PlatformHttpHost::kLevelError, kHttpSendFunction, "Failed to open winhttp session.");
        PlatformHttpLog(PlatformHttpHost::kLevelError, kHttpSendFunction, "%s", error.c_str());
        return false;
    }
    PlatformHttpLog(PlatformHttpHost::kLevelStatus, kHttpSendFunction, "WinHttpOpen completed successfully.");
    if (m_settings.m_shortTimeouts == 1)
        PlatformHttpLog(PlatformHttpHost::kLevelStatus, kHttpSendFunction, "setting short timeouts for request %s",
                        m_settings.m_path.c_str());
    // Must come before Start: HttpRequestStatusCallback drops whatever arrives while m_inFlight is
    // false, and a lost kHandleClosing would leave the request busy for good.
    m_inFlight = true;
    m_headersReceived = false;
    m_receiveStarted = false;
    m_endTime = 0;
    m_startTime = PlatformHttpNowSeconds();
    m_transfer->Start();
    return true;
}

bool PlatformHttpRequest::ConstructHeaders(std::string& out)
{
    // The caller's lines go first, and the next line is appended directly behind them; that is why
    // each must end in "\n".
    out = m_settings.m_extraHeaders;
    if (m_userId.m_present)
    {
        char date[PlatformUtilNetworkDefs::kHttpDateMaxLength + 2];
        // Without a date neither the ticket line nor the Date line is added, but the request still
        // goes out.
        if (!PlatformUtilNetworkDefs::GetCurrentHttpDate(date, sizeof(date)))
        {
            PlatformHttpLog(PlatformHttpHost::kLevelError, kHttpHeadersFunction, "Failed to get current time");
        }
        else
        {
            uint8_t* bytes = nullptr;
            uint32_t count = 0;
            // A missing or empty ticket is logged and not fatal: the Date line is still added and
            // the request is sent.
            if (PlatformUtilNetworkDefs::GetEncryptedAppTicket(bytes, count) && count > 0)
            {
                std::string ticket = PlatformHttpBase64(bytes, count);
                out.append("X-ZQRN-eat: ").append(ticket).append("\n");
                OPENSSL_cleanse(ticket.data(), ticket.size());
                OPENSSL_cleanse(bytes, count);
            }
            else
            {
                PlatformHttpLog(PlatformHttpHost::kLevelError, kHttpHeadersFunction,
                                "Failed to get encrypted app ticket from Steam. The service will fail to authorize "
                                "this request");
            }
            delete[] bytes;
            out.append("Date: ").append(date).append("\n");
        }
    }
    // Cutting the block would lose or maim the lines the service needs: a block
    // that does not fit is refused instead.
    if (out.size() >= PlatformHttpRequestSettings::kHeaderBufferSize)
    {
        PlatformHttpLog(PlatformHttpHost::kLevelError, kHttpHeadersFunction,
                        "Header block of %zu bytes does not fit its %zu-byte buffer; request to %s refused", out.size(),
                        PlatformHttpRequestSettings::kHeaderBufferSize, m_settings.m_path.c_str());
        OPENSSL_cleanse(out.data(), out.size());
        out.clear();
        return false;
    }
    return true;
}

void PlatformHttpRequest::HttpRequestStatusCallback(Notification notification, const void* info, uint32_t infoLength)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_inFlight)
    {
        PlatformHttpLog(PlatformHttpHost::kLevelWarning, kHttpCallbackFunction,
                        "HTTP status callback received with no request in progress.");
        return;
    }
    // Handled ahead of the m_transfer test below, because CloseRequestHandle may already have
    // cleared that pointer. With the two swapped, m_inFlight would stay set after a close and the
    // destructor would wait forever.
    if (notification == kHandleClosing)
    {
        m_inFlight = false;
        return;
    }
    // A closed transfer may still have reported before it learnt of it.
    if (m_transfer == nullptr)
        return;
    switch (notification)
    {
    case kSendRequestComplete:
        m_receiveStarted = true;
        break;
    case kHeadersAvailable:
    {
        // Copied now because m_transfer is dropped when the reply ends, while ReadResponse answers
        // after that. The content length also sizes the body's first heap block in OnReadComplete.
        const PlatformHttpReplyParser& reply = m_transfer->GetReply();
        m_statusCode = reply.GetStatusCode();
        m_contentLength = reply.GetContentLength();
        m_contentType = reply.GetContentType();
        if (m_rawHeadersWanted)
            m_rawHeaders = reply.GetRawHeaders();
        m_headersReceived = true;
        break;
    }
    case kDataAvailable:
    {
        uint32_t count = 0;
        if (info && infoLength == sizeof(count))
            count = *static_cast<const uint32_t*>(info);
        OnDataAvailable(count);
        break;
    }
    case kReadComplete:
        OnReadComplete(infoLength);
        break;
    case kRequestError:
    case kSecureFailure:
    {
        PlatformHttpRequestError error;
        if (info && infoLength == sizeof(error))
            error = *static_cast<const PlatformHttpRequestError*>(info);
        RecordEndTime();
        if (notification == kRequestError)
            PlatformHttpLog(PlatformHttpHost::kLevelError, kHttpCallbackFunction,
                            "WINHTTP_CALLBACK_STATUS_REQUEST_ERROR result=%d error=%d", error.m_result, error.m_error);
        PlatformHttpLog(PlatformHttpHost::kLevelError, kHttpCallbackFunction, "request %s failed: %s",
                        m_settings.m_path.c_str(), error.m_text ? error.m_text : "");
        FailTransfer(error.m_text ? error.m_text : "transfer failed");
        break;
    }
    default:
        break;
    }
}

void PlatformHttpRequest::OnDataAvailable(uint32_t count)
{
    // The normal end of a reply. Unlike FailTransfer it keeps the status code and leaves m_error
    // empty; the request becomes idle once kHandleClosing arrives.
    if (count == 0)
    {
        RecordEndTime();
        CloseRequestHandle();
        ReportTime();
        return;
    }
    uint8_t* buffer = m_readInner;
    // A piece of 1024 bytes still fits m_readInner; one of 1025 gets a heap block.
    if (count > PlatformHttpBodyBuffer::kInnerSize)
    {
        // m_readHeap holds a single block, so the transfer must not offer another piece before
        // this read has completed. OnReadComplete releases the block, as do the failure path below
        // and the destructor.
        m_readHeap = static_cast<uint8_t*>(Allocate(count));
        if (m_readHeap == nullptr)
        {
            FailTransfer("out of memory for a read buffer");
            return;
        }
        buffer = m_readHeap;
    }
    if (!m_transfer->ReadData(buffer, count))
    {
        RecordEndTime();
        PlatformHttpLog(PlatformHttpHost::kLevelError, kHttpCallbackFunction, "Failed to read data");
        ReleaseReadBlock();
        FailTransfer("read failed");
    }
}

void PlatformHttpRequest::OnReadComplete(uint32_t count)
{
    // Finds the buffer that OnDataAvailable chose: a non-null m_readHeap means that the piece went
    // to the heap.
    const uint8_t* source = m_readHeap ? m_readHeap : m_readInner;
    const bool appended = m_body.Append(source, count, m_contentLength);
    m_stats.m_reads += 1;
    m_stats.m_bytes += count;
    // The read itself copied the piece once, the append once more.
    m_stats.m_bytesCopied += 2 * uint64_t(count);
    // Comes after Append, which reads from this block, and before the next piece, which may need a
    // new one.
    ReleaseReadBlock();
    if (!appended)
        FailTransfer("out of memory for the reply body");
    // The transfer offers the next piece by itself: no query is needed.
}

PlatformHttpRequest::ReceiveStats PlatformHttpRequest::GetReceiveStats()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    ReceiveStats stats = m_stats;
    // Added to the returned copy and not to m_stats, so repeated calls do not count the moved
    // bytes twice.
    stats.m_bytesCopied += m_body.GetBytesMoved();
    return stats;
}

// Ends the transfer with a reason that ReadResponse passes on. Bytes already in m_body stay
// readable, so a caller tells a failure by status 0 and the error text, not by an empty body. The
// request is not idle until kHandleClosing arrives.
void PlatformHttpRequest::FailTransfer(const char* error)
{
    RecordEndTime();
    // A reply cut short is no reply: its status must not pass for success.
    m_statusCode = 0;
    m_error = error;
    CloseRequestHandle();
    ReportTime();
}

void PlatformHttpRequest::CloseRequestHandle()
{
    if (m_transfer)
        m_transfer->Close();
    // From here on the callback ignores all notifications but kHandleClosing, and a further call
    // does nothing.
    m_transfer = nullptr;
}

void PlatformHttpRequest::RecordEndTime() { m_endTime = PlatformHttpNowSeconds(); }

// Needs RecordEndTime to have run first. Both times are whole seconds, so a request of 0.3 s is
// reported as 0 or 1.
void PlatformHttpRequest::ReportTime()
{
    PlatformHttpLog(PlatformHttpHost::kLevelStatus, "PlatformHttpRequest::ReportTime",
                    "request %s completed in %" PRId64 " seconds (timeout=%d)", m_settings.m_path.c_str(),
                    m_endTime - m_startTime, m_settings.m_shortTimeouts);
}

void* PlatformHttpRequest::Allocate(uint32_t size)
{
    // A null result goes back to the caller: OnDataAvailable fails the transfer on it, and the
    // body's Append answers false.
    void* block = std::malloc(size);
    if (m_verbose)
        PlatformHttpLog(PlatformHttpHost::kLevelStatus, "PlatformHttpRequest::Allocate", "Allocated %u bytes at %p",
                        size, block);
    return block;
}

void PlatformHttpRequest::Free(void* block)
{
    if (m_verbose)
        PlatformHttpLog(PlatformHttpHost::kLevelStatus, "PlatformHttpRequest::Free", "Freeing %p", block);
    std::free(block);
}

void PlatformHttpRequest::ReleaseReadBlock()
{
    if (m_readHeap)
        Free(m_readHeap);
    // Must be cleared: OnReadComplete picks its source by this pointer, so a stale value would
    // make it read freed memory, and a second release would free the block twice.
    m_readHeap = nullptr;
}
