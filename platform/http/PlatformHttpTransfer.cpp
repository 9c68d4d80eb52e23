/*
 * Sends HTTP requests through a libcurl that is loaded at run time, and reports their progress to
 * the owning request. Open loads the library, starts the worker on first use and configures an
 * easy handle; Start and Close only queue the transfer and wake the worker, which drives the multi
 * handle. Header lines and body pieces then reach static callbacks on the worker thread, which
 * notify the request synchronously; returning a count other than the one received makes libcurl
 * abort. m_closing is set from the closing thread and read by those callbacks to stop early.
 */
#include "platform/http/PlatformHttpTransfer.h"

#include "platform/http/PlatformHttpRequest.h"

// The call sites go through the loaded function table, so curl's
// type-checking macros (named like the functions) must stay out of the way.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <pthread.h>
#include <string>
#include <strings.h>
#include <thread>
#include <vector>

namespace
{
// libcurl is opened with the first request, not when the program starts: it
// pulls in some thirty libraries (TLS, Kerberos, LDAP...) that a program
// making no request would otherwise load at every start.
constexpr const char* kPlatformCurlLibrary = "libcurl.so.4";

// The one list of libcurl functions in use: it makes both the table's fields and the lookups, so a
// function added here is declared and loaded together.
#define PLATFORM_CURL_FUNCTIONS(X) \
    X(curl_global_init) \
    X(curl_easy_init) \
    X(curl_easy_cleanup) \
    X(curl_easy_getinfo) \
    X(curl_easy_setopt) \
    X(curl_easy_strerror) \
    X(curl_multi_init) \
    X(curl_multi_cleanup) \
    X(curl_multi_add_handle) \
    X(curl_multi_remove_handle) \
    X(curl_multi_info_read) \
    X(curl_multi_perform) \
    X(curl_multi_poll) \
    X(curl_multi_wakeup) \
    X(curl_slist_append) \
    X(curl_slist_free_all)

struct PlatformCurlFunctions
{
// decltype takes the type from curl.h without using the function, so the program needs no
// link-time reference to libcurl.
#define PLATFORM_CURL_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
    PLATFORM_CURL_FUNCTIONS(PLATFORM_CURL_FUNCTION_POINTER)
#undef PLATFORM_CURL_FUNCTION_POINTER
};

// Set once every function is found; never reset (the library stays loaded).
const PlatformCurlFunctions* g_curl = nullptr;
std::string g_curlError;

// Loads libcurl once; false (with the reason in `error`) when the library or
// one of its functions is missing, every later call giving the same answer.
bool PlatformHttpLoadCurl(std::string& error)
{
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        void* library = dlopen(kPlatformCurlLibrary, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
        {
            // Kept in a variable because dlerror clears its message when read; a second call would
            // return null.
            const char* reason = dlerror();
            g_curlError = std::string("libcurl unavailable: ") + (reason != nullptr ? reason : kPlatformCurlLibrary);
            return;
        }
        // g_curl is pointed at this table only after the last lookup, so a half-filled table is
        // never visible outside.
        static PlatformCurlFunctions s_functions;
#define PLATFORM_CURL_FUNCTION_LOOKUP(name)                                              \
    s_functions.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));       \
    if (s_functions.name == nullptr)                                                     \
    {                                                                                    \
        g_curlError = std::string("libcurl function missing: ") + #name;                 \
        return;                                                                          \
    }
        PLATFORM_CURL_FUNCTIONS(PLATFORM_CURL_FUNCTION_LOOKUP)
#undef PLATFORM_CURL_FUNCTION_LOOKUP
        g_curl = &s_functions;
    });
    if (g_curl == nullptr)
        error = g_curlError;
    return g_curl != nullptr;
}

// Values for m_result of the reported error: 1 when the transfer failed or ended early, 2 when the
// reply parser rejected a header line.
constexpr int32_t kPlatformHttpStepTransfer = 1;
constexpr int32_t kPlatformHttpStepReply = 2;

// The process's transfer worker: one thread, one multi handle. Transfers are
// added and closed through queues that any thread may fill; everything else
// happens on the worker thread.
class PlatformHttpWorker
{
public:
    PlatformHttpWorker()
    {
        // Needs g_curl set, so PlatformHttpLoadCurl must have succeeded before the worker is first
        // asked for.
        g_curl->curl_global_init(CURL_GLOBAL_DEFAULT);
        m_multi = g_curl->curl_multi_init();
        m_thread = std::thread([this] { Run(); });
    }

    ~PlatformHttpWorker()
    {
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            m_stopping = true;
        }
        // Cuts short a poll that could otherwise last a second. The join must come before the
        // cleanup, since Run uses the multi handle until it returns.
        g_curl->curl_multi_wakeup(m_multi);
        m_thread.join();
        g_curl->curl_multi_cleanup(m_multi);
    }

    void Add(PlatformHttpTransfer* transfer)
    {
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            m_adds.push_back(transfer);
        }
        g_curl->curl_multi_wakeup(m_multi);
    }

    void Close(PlatformHttpTransfer* transfer)
    {
        // Set before queueing, so a callback running on the worker right now sees it and stops the
        // transfer early.
        transfer->m_closing.store(true);
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            m_closes.push_back(transfer);
        }
        g_curl->curl_multi_wakeup(m_multi);
    }

private:
    void Run()
    {
        pthread_setname_np(pthread_self(), "KyHttpWorker");
        for (;;)
        {
            std::vector<PlatformHttpTransfer*> adds;
            {
                std::lock_guard<std::mutex> lock(m_queueLock);
                // Tested before the swap, so transfers not yet taken stay in m_adds for the
                // cleanup after the loop.
                if (m_stopping)
                    break;
                // Taking the whole queue leaves the lock free during callbacks; a request that
                // calls Close from one would otherwise lock this non-recursive mutex twice.
                adds.swap(m_adds);
            }
            for (PlatformHttpTransfer* transfer : adds)
            {
                // Remembers whether the multi handle holds the easy handle, because ProcessCloses
                // removes only one that was added. A transfer that fails here is reported but
                // stays allocated until it is closed.
                transfer->m_started = g_curl->curl_multi_add_handle(m_multi, static_cast<CURL*>(transfer->m_easy)) == CURLM_OK;
                if (!transfer->m_started)
                    transfer->OnDone(CURLE_FAILED_INIT);
            }
            ProcessCloses();
            int running = 0;
            g_curl->curl_multi_perform(m_multi, &running);
            int waiting = 0;
            // Close called from OnDone only queues, so the message and its easy handle stay valid
            // throughout this loop.
            while (CURLMsg* message = g_curl->curl_multi_info_read(m_multi, &waiting))
            {
                if (message->msg != CURLMSG_DONE)
                    continue;
                void* context = nullptr;
                g_curl->curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &context);
                auto* transfer = static_cast<PlatformHttpTransfer*>(context);
                if (transfer && !transfer->m_closing.load())
                    transfer->OnDone(int32_t(message->data.result));
            }
            ProcessCloses();
            g_curl->curl_multi_poll(m_multi, nullptr, 0, 1000, nullptr);
        }
        // At exit: release what is left without calling back into requests
        // that may be gone already.
        std::lock_guard<std::mutex> lock(m_queueLock);
        for (PlatformHttpTransfer* transfer : m_adds)
            delete transfer;
        m_adds.clear();
    }

    // Releases the transfers that were closed; "handle closing" is the last
    // thing each one tells its request.
    void ProcessCloses()
    {
        // Repeats until the queue is empty, because a closing notice may lead a request to close
        // another transfer.
        for (;;)
        {
            std::vector<PlatformHttpTransfer*> closes;
            {
                std::lock_guard<std::mutex> lock(m_queueLock);
                closes.swap(m_closes);
            }
            if (closes.empty())
                return;
            for (PlatformHttpTransfer* transfer : closes)
            {
                // libcurl requires this before curl_easy_cleanup, which the destructor calls.
                if (transfer->m_started)
                    g_curl->curl_multi_remove_handle(m_multi, static_cast<CURL*>(transfer->m_easy));
                // Copied out because the transfer is gone when the notice is sent; the request
                // itself must still exist then.
                PlatformHttpRequest& request = transfer->m_request;
                delete transfer;
                request.HttpRequestStatusCallback(PlatformHttpRequest::kHandleClosing, nullptr, 0);
            }
        }
    }

    CURLM* m_multi = nullptr;
    std::mutex m_queueLock;
    std::vector<PlatformHttpTransfer*> m_adds;
    std::vector<PlatformHttpTransfer*> m_closes;
    bool m_stopping = false;
    std::thread m_thread;
};

PlatformHttpWorker& PlatformHttpTheWorker()
{
    static PlatformHttpWorker s_worker;
    return s_worker;
}

bool PlatformHttpIsSecureFailure(int32_t result)
{
    switch (result)
    {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_USE_SSL_FAILED:
        return true;
    default:
        return false;
    }
}

// The header lines handed to libcurl: the caller's block, plus empty values
// that keep libcurl from adding headers of its own beyond the transport's
// (Host, User-Agent, Content-Length).
curl_slist* PlatformHttpBuildHeaderList(const std::string& lines, int32_t method)
{
    curl_slist* list = nullptr;
    bool hasContentType = false;
    size_t start = 0;
    while (start < lines.size())
    {
        // With "A: 1\r\nB: 2" the first newline is at 5, giving "A: 1" once the carriage return is
        // dropped; the second line has no newline, so it ends at the size, 10.
        size_t end = lines.find('\n', start);
        if (end == std::string::npos)
            end = lines.size();
        std::string line = lines.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
        {
            if (strncasecmp(line.c_str(), "Content-Type:", 13) == 0)
                hasContentType = true;
            list = g_curl->curl_slist_append(list, line.c_str());
        }
        start = end + 1;
    }
    // A name with nothing after the colon removes that header. Without the "Expect:" entry libcurl
    // could hold back a large body while waiting for a 100 reply.
    list = g_curl->curl_slist_append(list, "Accept:");
    list = g_curl->curl_slist_append(list, "Expect:");
    // For a body libcurl would otherwise announce form data; a type given by the caller is left as
    // it is.
    if (method != PlatformHttpRequestSettings::kMethodGet && !hasContentType)
        list = g_curl->curl_slist_append(list, "Content-Type:");
    return list;
}
}  // namespace

PlatformHttpTransfer* PlatformHttpTransfer::Open(PlatformHttpRequest& request,
                                                 const PlatformHttpRequestSettings& settings,
                                                 const std::string& headerLines, std::string& error)
{
    if (!PlatformHttpLoadCurl(error))
        return nullptr;
    // Called for its side effect: the constructor's global initialisation has to precede the first
    // curl_easy_init.
    PlatformHttpTheWorker();
    CURL* easy = g_curl->curl_easy_init();
    if (easy == nullptr)
    {
        error = "libcurl could not make a handle";
        return nullptr;
    }
    auto* transfer = new PlatformHttpTransfer(request, (settings.m_rawHeaders & 0xFF) != 0);
    transfer->m_easy = easy;
    const bool secure = settings.m_secure == 1;
    std::string url = secure ? "https://" : "http://";
    url += settings.m_host;
    if (settings.m_path.empty() || settings.m_path[0] != '/')
        url += '/';
    url += settings.m_path;
    curl_slist* headers = PlatformHttpBuildHeaderList(headerLines, settings.m_method);
    // libcurl keeps only the pointer to this list, so the transfer owns it until the easy handle
    // is cleaned up.
    transfer->m_headerList = headers;

    static const char kEmptyBody[] = "";
    // With a null CURLOPT_POSTFIELDS libcurl would ask its read callback for the body, so a
    // missing body is sent as an empty string of length 0.
    const char* body = settings.m_body ? static_cast<const char*>(settings.m_body) : kEmptyBody;
    const long bodyLength = settings.m_body && settings.m_bodyLength > 0 ? long(settings.m_bodyLength) : 0L;
    bool ok = g_curl->curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK;
    ok = ok && g_curl->curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && g_curl->curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer) == CURLE_OK;
    ok = ok && g_curl->curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    // Larger pieces: fewer wake-ups and copies on big replies.
    ok = ok && g_curl->curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024L) == CURLE_OK;
    ok = ok && g_curl->curl_easy_setopt(easy, CURLOPT_USERAGENT, "WinHTTP/1.0") == CURLE_OK;
    ok = ok && g_curl->curl_easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1") == CURLE_OK;
    ok = ok && g_curl->curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers) == CURLE_OK;
    ok = ok && g_curl->curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->m_errorBuffer) == CURLE_OK;
    ok = ok && g_curl->curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &PlatformHttpTransfer::OnHeaderLine) == CURLE_OK;
    ok = ok && g_curl->curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer) == CURLE_OK;
    ok = ok && g_curl->curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &PlatformHttpTransfer::OnBodyPiece) == CURLE_OK;
    ok = ok && g_curl->curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer) == CURLE_OK;
    switch (settings.m_method)
    {
    case PlatformHttpRequestSettings::kMethodPut:
        // POSTFIELDS below selects POST; this changes just the verb, so PUT sends its body the
        // same way.
        ok = ok && g_curl->curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PUT") == CURLE_OK;
        [[fallthrough]];
    case PlatformHttpRequestSettings::kMethodPost:
        ok = ok && g_curl->curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, bodyLength) == CURLE_OK;
        // libcurl does not copy this body: the caller's buffer must stay valid until the handle is
        // released.
        ok = ok && g_curl->curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body) == CURLE_OK;
        break;
    default:
        ok = ok && g_curl->curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK;
        break;
    }
    if (settings.m_shortTimeouts == 1)
    {
        // Gives up when connecting takes over 10 seconds, or when the rate stays below 1 byte per
        // second for 10 seconds.
        ok = ok && g_curl->curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 10000L) == CURLE_OK;
        ok = ok && g_curl->curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK;
        ok = ok && g_curl->curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 10L) == CURLE_OK;
    }
    if (!ok)
    {
        error = "libcurl refused an option of the request";
        // The transfer was never queued, so it can be deleted right here, and the request gets no
        // notice; the caller learns of the failure from the null result.
        delete transfer;
        return nullptr;
    }
    return transfer;
}

PlatformHttpTransfer::~PlatformHttpTransfer()
{
    // The handle goes first because it still refers to the header list.
    g_curl->curl_easy_cleanup(static_cast<CURL*>(m_easy));
    g_curl->curl_slist_free_all(static_cast<curl_slist*>(m_headerList));
}

void PlatformHttpTransfer::Start() { PlatformHttpTheWorker().Add(this); }

void PlatformHttpTransfer::Close() { PlatformHttpTheWorker().Close(this); }

bool PlatformHttpTransfer::ReadData(void* buffer, uint32_t count)
{
    // A successful read takes the offer away, so each piece can be read once; too large a count
    // fails and leaves it on offer.
    if (m_offered == nullptr || count > m_offeredCount)
        return false;
    std::memcpy(buffer, m_offered, count);
    m_readCount = count;
    m_offered = nullptr;
    return true;
}

size_t PlatformHttpTransfer::OnHeaderLine(char* line, size_t size, size_t count, void* context)
{
    auto* transfer = static_cast<PlatformHttpTransfer*>(context);
    const size_t length = size * count;
    // Returning 0 for a non-empty line makes libcurl end the transfer with CURLE_WRITE_ERROR.
    if (transfer->m_closing.load())
        return 0;
    const PlatformHttpReplyParser::Result result = transfer->m_reply.AddLine(line, length);
    if (result == PlatformHttpReplyParser::kError)
    {
        // Kept for OnDone, which prefers it to libcurl's general write error.
        transfer->m_replyError = transfer->m_reply.GetError();
        return 0;
    }
    // Trailer lines after the body also come through here; the flag lets the two notices go out
    // only once.
    if (result == PlatformHttpReplyParser::kComplete && !transfer->m_headersDelivered)
    {
        transfer->m_headersDelivered = true;
        transfer->m_request.HttpRequestStatusCallback(PlatformHttpRequest::kSendRequestComplete, nullptr, 0);
        transfer->m_request.HttpRequestStatusCallback(PlatformHttpRequest::kHeadersAvailable, nullptr, 0);
    }
    return transfer->m_closing.load() ? 0 : length;
}

size_t PlatformHttpTransfer::OnBodyPiece(char* data, size_t size, size_t count, void* context)
{
    auto* transfer = static_cast<PlatformHttpTransfer*>(context);
    const size_t length = size * count;
    if (transfer->m_closing.load() || !transfer->m_headersDelivered || length > UINT32_MAX)
        return 0;
    transfer->m_offered = reinterpret_cast<const uint8_t*>(data);
    transfer->m_offeredCount = uint32_t(length);
    transfer->m_readCount = 0;
    const uint32_t offered = uint32_t(length);
    // The request has to call ReadData inside this call, as the bytes belong to libcurl and are
    // valid only until this function returns.
    transfer->m_request.HttpRequestStatusCallback(PlatformHttpRequest::kDataAvailable, &offered, sizeof(offered));
    const bool read = transfer->m_offered == nullptr;
    transfer->m_offered = nullptr;
    if (transfer->m_closing.load() || !read)
        return 0;
    transfer->m_request.HttpRequestStatusCallback(PlatformHttpRequest::kReadComplete, nullptr, transfer->m_readCount);
    if (transfer->m_closing.load())
        return 0;
    // The whole piece must be read: 40 bytes of an offered 100 give 0 and abort the transfer.
    return transfer->m_readCount == length ? length : 0;
}

void PlatformHttpTransfer::OnDone(int32_t result)
{
    if (result == CURLE_OK && m_headersDelivered)
    {
        const uint32_t none = 0;
        m_request.HttpRequestStatusCallback(PlatformHttpRequest::kDataAvailable, &none, sizeof(none));
    }
    else
    {
        PlatformHttpRequestError error;
        if (m_replyError)
        {
            error.m_result = kPlatformHttpStepReply;
            error.m_text = m_replyError;
        }
        else
        {
            error.m_result = kPlatformHttpStepTransfer;
            // The buffer stays empty when libcurl has no detail, and then the general text for the
            // code is used.
            error.m_text = m_errorBuffer[0] ? m_errorBuffer : g_curl->curl_easy_strerror(CURLcode(result));
        }
        if (result == CURLE_OK)
            error.m_text = "the reply ended before its header block did";
        error.m_error = result;
        const bool secure = !m_replyError && PlatformHttpIsSecureFailure(result);
        // The error is a local and its text may lie in m_errorBuffer, so the request must copy
        // what it wants to keep.
        m_request.HttpRequestStatusCallback(secure ? PlatformHttpRequest::kSecureFailure
                                                   : PlatformHttpRequest::kRequestError,
                                            &error, sizeof(error));
    }
}
