// The metrics cache on disk, the upload to the object store and the remote
// data read at start-up. All transfers run as jobs on the resource creator's
// worker; the game thread only queues them and takes their results.
#include <atomic>
#include <cjson/cJSON.h>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumGenerator.h"
#include "engine/core/KyUtilCompress.h"
#include "engine/core/KyUtilTime.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/resource/storage/KyBlowfish.h"
#include "engine/resource/storage/KyStorageManager.h"
#include "game/online/KyMetricsManager.h"
#include "game/online/KyMetricsManagerDefs.h"
#include "platform/http/KyNetworkDownloader.h"
#include "platform/http/KyNetworkUploader.h"
#include "platform/http/KyS3Settings.h"
#include "platform/http/PlatformHttpRequest.h"

namespace KyMetricsNetwork
{
// InterruptedSessionNetworkWriter requires this exact opening before it uploads a cached text. A
// cache that starts with anything else is deleted unsent, so this must agree with the header that
// is written.
constexpr const char* kVersionLine = "=== v26\n";
// WaitForRequest adds 0.033 seconds for each sleep of this length. The two values have to be
// changed together, or time limits drift.
constexpr int kPollMs = 33;

// The text goes through a "%s" format, so a percent sign in it is printed as it is and not read as
// a format code.
void Log(int32_t level, const char* function, const char* text)
{
    KyLog(level, g_logChannelDefault, function, "%s", text);
}

// Without a deployment's endpoint the transfers are off; said once per run.
bool EndpointReady(const KyS3Settings& settings, const char* function)
{
    static std::atomic<bool> s_told{false};
    if (settings.IsConfigured())
        return true;
    // The exchange returns the earlier value, so one caller logs the line even when several jobs
    // get here at the same time.
    if (!s_told.exchange(true))
        Log(kLogStatus, function, "No object store is configured: game metrics transfers are off");
    return false;
}

// Waits for the request, cancelling it when the job is told to stop or (with
// a time limit) when it has waited too long; the response status, 0 without.
int32_t WaitForRequest(PlatformHttpRequest* request, std::mutex& lock, bool& cancel, float* waited, float limit,
                       std::string* body)
{
    // The loop ends only when the request is idle, even after a cancel. Callers can therefore
    // release the request and its body buffer once this returns.
    while (!request->IsIdle())
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        bool stop = false;
        {
            // The lock covers the flag and the waited time but not the sleep or the cancel call,
            // so RequestCancel is not held up for a whole poll.
            std::lock_guard<std::mutex> guard(lock);
            if (waited != nullptr)
            {
                *waited += 0.033f;
                // Time is counted in polls, not read from a clock: a limit of 10 seconds is passed
                // after a little over 303 of them. Passing it sets the job's own cancel flag, just
                // as RequestCancel does.
                if (*waited > limit)
                    cancel = true;
            }
            stop = cancel;
        }
        if (stop)
            request->Cancel();
    }
    PlatformHttpResponse response;
    if (!request->ReadResponse(response))
        return 0;
    // The body is copied by its size, so it may hold zero bytes, and the copy outlives the
    // request.
    if (body != nullptr && response.m_body != nullptr)
        body->assign(reinterpret_cast<const char*>(response.m_body), response.m_bodySize);
    return response.m_statusCode;
}

// Hands the job to the creator's default queue. The name matters beyond logging: a remote loader
// uses the string its Create receives as the key of the object to download.
bool QueueJob(KyAsyncResourceCreator::ResourceCreator* job, const char* name)
{
    // The creator is made on first use.
    KyAsyncResourceCreator* creator = KyAsyncResourceCreator::GetInstance();
    return creator->QueueTask(creator->GetDefaultQueue(), job, name);
}

// A job its owner may stop: its flag is read and written under its lock.
class CancelableJob : public KyAsyncResourceCreator::ResourceCreator
{
public:
    // Only raises the flag. A job that is waiting for a transfer notices it at its next poll, up
    // to about 33 ms later, and then cancels the request itself.
    bool RequestCancel() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_cancel = true;
        return true;
    }
    bool IsCancelable() const override { return true; }

protected:
    // The lock and flag are handed by reference to WaitForRequest, which reads the flag while
    // another thread may be setting it.
    std::mutex m_lock;
    bool m_cancel = false;
};
}  // namespace KyMetricsNetwork

// Builds a unique object name, zips the text if asked, sends it and blocks until the transfer
// ends. It returns true only for status 200, which the calling jobs take as leave to delete the
// cache file. It belongs on the worker, since the wait can be long.
bool KyMetricsManagerDefs::NetworkWriterHelper::UploadBufferToNetwork(std::mutex& lock, bool& cancel,
                                                                      const char* text, uint32_t length, bool compress)
{
    static constexpr const char* kFunction = "KyMetricsManagerDefs::NetworkWriterHelper::UploadBufferToNetwork";
    KyUuid uuid;
    if (!uuid.Create())
    {
        KyMetricsNetwork::Log(kLogError, kFunction, "Failed to create filename uuid");
        return false;
    }
    KyStringFixed<64> now;
    KyUtilTime::GetCurrentUtcDateTimeString(now);
    std::string date = now.CStr();
    // Blanks and colons are replaced to suit file names and object keys: a time of 12:30:05
    // becomes 12_30_05.
    for (char& c : date)
        c = c == ' ' ? '-' : c == ':' ? '_' : c;
    const std::string id = uuid.ToString().CStr();

    // The body points either at the caller's text or at the archive made below. The archive is
    // declared at function level so that it lives until the transfer is over.
    const void* body = text;
    uint32_t bodyLength = length;
    std::unique_ptr<uint8_t[]> archive;
    if (compress)
    {
        const std::string inner = "sessions-" + date + "-" + id + ".csv";
        uint8_t* made = nullptr;
        uint32_t size = 0;
        if (!KyUtilCompress::CompressNewBufferZipFormat(text, length, inner.c_str(), made, size))
        {
            KyMetricsNetwork::Log(kLogError, kFunction, "Failed to compress metrics buffer");
            return false;
        }
        // Takes ownership of the new buffer at once, so every return after this point frees it.
        archive.reset(made);
        body = made;
        bodyLength = size;
    }
    KyS3Settings settings;
    KyS3Settings::InitUploadEndpoint(settings);
    if (!KyMetricsNetwork::EndpointReady(settings, kFunction))
        return false;
    const std::string key = MakeUploadKey(date.c_str(), id.c_str(), compress ? "zip" : "csv");
    PlatformHttpRequest* request = KyNetworkUploader::GetInstance()->CreateAndSendUploadS3Request(
        settings, key.c_str(), "text/plain", body, static_cast<int32_t>(bodyLength));
    bool ok = false;
    if (request != nullptr)
    {
        // Neither a waited time nor a limit is passed, so an upload ends by finishing, failing or
        // being cancelled through the job's flag.
        ok = KyMetricsNetwork::WaitForRequest(request, lock, cancel, nullptr, 0.0f, nullptr) == 200;
        // The uploader returns a raw pointer, so the request is released by hand here, after its
        // status has been read.
        PlatformHttpRequest::Destroy(request);
    }
    if (!ok)
        KyMetricsNetwork::Log(kLogError, kFunction, "Failed to upload session file");
    return ok;
}

std::string KyMetricsManagerDefs::MakeUploadKey(const char* date, const char* uuid, const char* extension)
{
    // A date D, uuid U and extension zip give opal3/metrics/sessions-D-U.zip.
    std::string key = std::string("opal3/metrics/sessions-") + date + "-" + uuid + "." + extension;
    // Keeps the key to at most 255 characters by dropping its tail.
    if (key.size() > 255)
        key.resize(255);
    return key;
}

// Enciphers or deciphers the cache text in place. The key is derived from the length, so
// deciphering works only with the exact byte count used for enciphering; a file that was cut or
// extended comes out as noise.
void KyMetricsManagerDefs::CipherCache(uint8_t* data, int32_t length, bool encipher)
{
    if (data == nullptr || length <= 0)
        return;
    KyRandNumGenerator<KyRandomSeed> generator;
    generator.SetSeed(static_cast<uint32_t>(length) * 2654435761u + 0x6d657472u);
    uint8_t key[64];
    // Each key byte is the top byte of one generator output, so the generator and the order of
    // these calls are part of the file format. Changing either makes existing cache files
    // unreadable.
    for (uint8_t& byte : key)
        byte = static_cast<uint8_t>(generator.NextUInt32() >> 24);
    // Blowfish takes at most 56 key bytes.
    KyBlowfish cipher;
    cipher.SetKey(key, KyBlowfish::kMaxKeyLength);
    if (encipher)
        cipher.EncryptBuffer(data, data, length);
    else
        cipher.DecryptBuffer(data, data, length);
}

// Fills the text with blanks up to a multiple of 8, the Blowfish block size, and returns the new
// length. A text of 13 bytes gets three blanks and becomes 16; one of 16 is left alone. Padding
// stops at the capacity, so the buffer is not overrun.
int32_t KyMetricsManagerDefs::PadToBlocks(char* text, int32_t length, uint32_t capacity)
{
    while (length % 8 != 0 && static_cast<uint32_t>(length) < capacity)
        text[length++] = ' ';
    return length;
}

// --- Jobs ------------------------------------------------------------------

class KyMetricsManager::SessionCacheWriter : public KyAsyncResourceCreator::ResourceCreator
{
public:
    // The job owns the text from here on, so the game thread can go on changing its records while
    // the file is written.
    SessionCacheWriter(std::unique_ptr<char[]> text, int32_t length) : m_text(std::move(text)), m_length(length) {}

    void Create(const char*) override
    {
        if (m_text != nullptr && m_length > 0)
        {
            // Enciphering happens on the worker and overwrites the job's own buffer, so the plain
            // text is gone after this line.
            KyMetricsManagerDefs::CipherCache(reinterpret_cast<uint8_t*>(m_text.get()), m_length, true);
            KyStorageManager* storage = KyStorageManager::GetInstance();
            KyStorageResult result;
            // The save counts as done only if the call succeeds and the result's status agrees. A
            // failure is logged and not tried again.
            if (storage == nullptr ||
                !storage->SaveBlocking(nullptr, m_text.get(), m_length, kCachePath, kStorageLocationUserData, nullptr,
                                       &result) ||
                result.m_status != kStorageStatusDone)
                KyMetricsNetwork::Log(kLogError, "KyMetricsManager::SessionCacheWriter::Create", "Failed to save metrics data to cache");
        }
        // Frees the large buffer right away instead of keeping it until the job object is
        // destroyed.
        m_text.reset();
    }

private:
    std::unique_ptr<char[]> m_text;
    int32_t m_length;
};

// Uploads the text of finished sessions and then deletes the cache file. When uploading is
// disabled or fails, the file stays on disk, where InterruptedSessionNetworkWriter can find it
// later.
class KyMetricsManager::SessionNetworkWriter : public KyMetricsNetwork::CancelableJob
{
public:
    SessionNetworkWriter(KyMetricsManager* manager, std::unique_ptr<char[]> text, uint32_t length)
        : m_manager(manager), m_text(std::move(text)), m_length(length)
    {
    }

    void Create(const char*) override
    {
        // The flag is read when the job runs, not when it is queued, so a change made in between
        // is respected.
        if (!m_manager->m_remoteMetricsEnabled.load())
            KyMetricsNetwork::Log(kLogStatus, "KyMetricsManager::SessionNetworkWriter::Create",
                "Game metrics are disabled remotely-skipped uploading");
        else if (m_length == 0 ||
                 KyMetricsManagerDefs::NetworkWriterHelper::UploadBufferToNetwork(m_lock, m_cancel, m_text.get(),
                                                                                  m_length, true))
            m_manager->ClearCachedMetrics();
        m_text.reset();
        m_length = 0;
    }

private:
    KyMetricsManager* m_manager;
    std::unique_ptr<char[]> m_text;
    uint32_t m_length;
};

// Sends a cache file left on disk: load, decipher, check the opening line, upload, delete. It is
// queued by RemoteEnableMetricsLoader once the remote flag is known.
class KyMetricsManager::InterruptedSessionNetworkWriter : public KyMetricsNetwork::CancelableJob
{
public:
    explicit InterruptedSessionNetworkWriter(KyMetricsManager* manager) : m_manager(manager) {}

    void Create(const char*) override
    {
        static constexpr const char* kFunction = "KyMetricsManager::InterruptedSessionNetworkWriter::Create";
        KyStorageManager* storage = KyStorageManager::GetInstance();
        KyStorageLoadResult loaded;
        if (storage == nullptr ||
            !storage->LoadBlocking(nullptr, kCachePath, kStorageLocationUserData, nullptr, &loaded))
            return;
        if (loaded.m_status != kStorageStatusDone || loaded.m_data == nullptr)
        {
            KyMetricsNetwork::Log(kLogStatus, kFunction, "Cannot find cached metrics file");
            storage->FreeLoadResult(&loaded);
            return;
        }
        // The bytes are copied so that the storage result can be freed at once and the text
        // deciphered in place.
        std::string text(reinterpret_cast<const char*>(loaded.m_data), static_cast<size_t>(loaded.m_size));
        storage->FreeLoadResult(&loaded);
        KyMetricsManagerDefs::CipherCache(reinterpret_cast<uint8_t*>(text.data()), static_cast<int32_t>(text.size()),
                                          false);
        // Returning here leaves the file on disk, so it can still be sent after metrics are
        // enabled again.
        if (!m_manager->m_remoteMetricsEnabled.load())
        {
            KyMetricsNetwork::Log(kLogStatus, kFunction, "Game metrics are disabled remotely");
            return;
        }
        // A file that is not a metrics text (damaged, or not ours) is dropped
        // rather than sent to the store.
        if (text.compare(0, std::strlen(KyMetricsNetwork::kVersionLine), KyMetricsNetwork::kVersionLine) != 0)
        {
            // A text shorter than the version line also fails the comparison and ends up here. The
            // file is deleted so that it is not loaded and refused again each time.
            KyMetricsNetwork::Log(kLogError, kFunction, "Cached metrics file is not a metrics text; discarding it");
            m_manager->ClearCachedMetrics();
            return;
        }
        if (KyMetricsManagerDefs::NetworkWriterHelper::UploadBufferToNetwork(
                m_lock, m_cancel, text.data(), static_cast<uint32_t>(text.size()), true))
        {
            KyMetricsNetwork::Log(kLogStatus, kFunction, "Wrote interrupted session to network");
            // Deleted only after a successful upload. On failure the file stays for another
            // attempt.
            m_manager->ClearCachedMetrics();
        }
        else
            KyMetricsNetwork::Log(kLogError, kFunction, "Failed to write cached metrics to network");
    }

private:
    KyMetricsManager* m_manager;
};

// Both start-up loaders: a download of one key from the read endpoint.
class KyMetricsRemoteLoader : public KyMetricsNetwork::CancelableJob
{
public:
    // The settings are copied into the job, so the caller may wipe its own copy as soon as the job
    // is queued.
    KyMetricsRemoteLoader(KyMetricsManager* manager, const KyS3Settings& settings, float limit)
        : m_manager(manager), m_settings(std::make_unique<KyS3Settings>(settings)), m_limit(limit)
    {
    }
    ~KyMetricsRemoteLoader() override
    {
        // Overwrites the job's copy of the secret key with zeros before the settings are released.
        m_settings->m_secretAccessKey.assign(m_settings->m_secretAccessKey.size(), '\0');
    }

    void Create(const char* key) override
    {
        if (!KyMetricsNetwork::EndpointReady(*m_settings, "KyMetricsManager::RemoteLoader::Create"))
            return;
        std::unique_ptr<PlatformHttpRequest> request =
            KyNetworkDownloader::GetInstance()->CreateAndSendDownloadS3Request(*m_settings, key);
        if (request == nullptr)
            return;
        std::string body;
        // The wait is bounded by the limit, and running out of time cancels the request. Any
        // status other than 200 leaves the result false, and OnBody is not called.
        m_result = KyMetricsNetwork::WaitForRequest(request.get(), m_lock, m_cancel, &m_waited, m_limit, &body) == 200;
        request.reset();
        if (m_result)
            OnBody(body);
    }

protected:
    // Called on the worker after a download with status 200. The default ignores the body, which
    // suits a loader that needs only the outcome.
    virtual void OnBody(const std::string&) {}

    KyMetricsManager* m_manager;
    std::unique_ptr<KyS3Settings> m_settings;
    float m_limit;
    float m_waited = 0.0f;
    bool m_result = false;
};

class KyMetricsManager::RemoteEnableMetricsLoader : public KyMetricsRemoteLoader
{
public:
    using KyMetricsRemoteLoader::KyMetricsRemoteLoader;

    void OnCreated(const char*) override
    {
        // The outcome of the download is the switch: a status of 200 enables metrics whatever the
        // object contains, and a missing object, a timeout or an unset endpoint disables them.
        m_manager->m_remoteMetricsEnabled.store(m_result);
        KyMetricsNetwork::Log(kLogStatus, "KyMetricsManager::RemoteEnableMetricsLoader::Complete",
            m_result ? "Enabling game metrics" : "Disabling game metrics");
        // Queued after the flag is stored, because the job reads it. It is queued for either
        // outcome; with metrics disabled it leaves the cache file alone.
        KyMetricsNetwork::QueueJob(new InterruptedSessionNetworkWriter(m_manager), "InterruptedSessionNetworkWriter");
    }
};

class KyMetricsManager::AveragePlayerMetricsLoader : public KyMetricsRemoteLoader
{
public:
    using KyMetricsRemoteLoader::KyMetricsRemoteLoader;

    // Parsed here on the worker; taken in on the game thread.
    void OnBody(const std::string& body) override
    {
        // A body that cannot be parsed turns the result false, so OnCreated treats it like a
        // failed download and keeps the manager's present values.
        m_result = KyMetricsManagerDefs::ParseAveragePlayerMetrics(body.data(), body.size(), m_averages, m_global);
    }

    void OnCreated(const char*) override
    {
        if (m_result)
        {
            // The parsed values are moved into the manager here and not on the worker, so game
            // code does not see a half-written set.
            for (int32_t i = 0; i < kMaxPlayers; ++i)
                m_manager->m_averagePlayerMetrics[i] = std::move(m_averages[i]);
            m_manager->m_globalMetrics = m_global;
            // Categories the download does not trust get the built-in ones again.
            m_manager->m_averageDefaultsApplied = false;
        }
        KyMetricsNetwork::Log(kLogStatus, "KyMetricsManager::AveragePlayerMetricsLoader::Complete",
            m_result ? "Acquired player average game metrics" : "Did not acquire player average game metrics");
    }

private:
    // Filled by the worker in OnBody and emptied in OnCreated. The two steps follow each other, so
    // these need no lock.
    KyAveragePlayerMetrics m_averages[kMaxPlayers];
    KyGlobalAverageMetrics m_global;
};

// --- The manager's side ----------------------------------------------------

void KyMetricsManager::BeginWriteMetricsToCache()
{
    if (!m_cacheMetricsEnabled || !HasOpenSession())
        return;
    if (m_sessions.empty() && m_currentSession.IsEmpty())
        return;
    // Runs before the emptiness test below, so that the test and the written text see the session
    // in its finished state.
    FinishSession();
    // The running session is added to the list just long enough to be written. Each path from here
    // must take it out again, or it would be stored twice when the session really ends.
    const bool appended = !m_currentSession.IsEmpty();
    if (appended)
        m_sessions.push_back(m_currentSession);
    KyMetricsNetwork::Log(kLogStatus, "KyMetricsManager::BeginWriteMetricsToCache", "Caching metrics in case game exits...");
    // The nothrow form returns null when memory is short, so caching is skipped with a log line
    // and the game goes on.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kTextBufferSize]);
    if (buffer == nullptr)
    {
        KyMetricsNetwork::Log(kLogError, "KyMetricsManager::BeginWriteMetricsToCache", "Out of memory allocating buffer for csv data");
        if (appended)
            m_sessions.pop_back();
        return;
    }
    int32_t length = WriteMetricsToBuffer(buffer.get(), kTextBufferSize);
    if (appended)
        m_sessions.pop_back();
    // Padding comes before the length is handed over, as the cipher works on whole blocks and the
    // stored size must equal the enciphered one.
    length = KyMetricsManagerDefs::PadToBlocks(buffer.get(), length, kTextBufferSize);
    KyMetricsNetwork::QueueJob(new SessionCacheWriter(std::move(buffer), length), "SessionCacheWriter");
}

// Turns the stored sessions into text on the calling thread and leaves compression and transfer to
// a job. Sessions still running are not included unless they were already added to the list.
void KyMetricsManager::BeginWriteMetricsToNetwork()
{
    static constexpr const char* kFunction = "KyMetricsManager::BeginWriteMetricsToNetwork";
    if (m_sessions.empty())
    {
        KyMetricsNetwork::Log(kLogStatus, kFunction, "No sessions contain useful data. Skipping upload of session metrics");
        return;
    }
    KyMetricsNetwork::Log(kLogStatus, kFunction, "Preparing to upload session metrics...");
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kTextBufferSize]);
    if (buffer == nullptr)
    {
        KyMetricsNetwork::Log(kLogError, kFunction, "Out of memory allocating buffer for csv data");
        return;
    }
    const int32_t length = WriteMetricsToBuffer(buffer.get(), kTextBufferSize);
    // The records are cleared as soon as their text has been made, whatever the upload does later.
    // The earlier returns, for an empty list or no memory, leave them in place.
    ClearAllRecords();
    if (length <= 0)
        return;
    KyMetricsNetwork::QueueJob(new SessionNetworkWriter(this, std::move(buffer), static_cast<uint32_t>(length)), "SessionNetworkWriter");
}

// Blocks until the file is deleted. The jobs call it from the worker, and the storage result is
// not examined.
void KyMetricsManager::ClearCachedMetrics()
{
    KyMetricsNetwork::Log(kLogStatus, "KyMetricsManager::ClearCachedMetrics", "Clearing cached metrics data");
    if (KyStorageManager* storage = KyStorageManager::GetInstance())
    {
        KyStorageResult result;
        storage->DeleteBlocking(nullptr, kCachePath, kStorageLocationUserData, nullptr, &result);
    }
}

void KyMetricsManager::QueueRemoteLoader(bool averages)
{
    KyS3Settings settings;
    KyS3Settings::InitReadEndpoint(settings);
    if (averages)
        KyMetricsNetwork::QueueJob(new AveragePlayerMetricsLoader(this, settings, m_loaderTimeoutSeconds),
                 "end_of_level_stats/players_v2.json");
    else
    {
        // Metrics count as disabled until the download has answered, so an upload job that runs in
        // the meantime is skipped. This must precede queueing, or it could overwrite the answer.
        m_remoteMetricsEnabled.store(false);
        KyMetricsNetwork::QueueJob(new RemoteEnableMetricsLoader(this, settings, m_loaderTimeoutSeconds), "enable_metrics.txt");
    }
    // Each loader copied the settings when it was made, so clearing the key here does not affect
    // the queued job.
    settings.m_secretAccessKey.assign(settings.m_secretAccessKey.size(), '\0');
}

void KyMetricsManager::BeginLoadRemoteData()
{
    // The enable flag is queued ahead of the averages, which do not depend on it.
    QueueRemoteLoader(false);
    QueueRemoteLoader(true);
}

void KyMetricsManager::BeginLoadRemoteEnableMetrics() { QueueRemoteLoader(false); }

// Takes averages from a text in memory instead of a download. Parsing works on copies, so a text
// that is refused changes nothing, and fields the text does not mention keep their present values.
bool KyMetricsManager::SetAveragePlayerMetricsData(const char* text, size_t length)
{
    KyAveragePlayerMetrics averages[kMaxPlayers];
    for (int32_t i = 0; i < kMaxPlayers; ++i)
        averages[i] = m_averagePlayerMetrics[i];
    KyGlobalAverageMetrics global = m_globalMetrics;
    if (!KyMetricsManagerDefs::ParseAveragePlayerMetrics(text, length, averages, global))
        return false;
    for (int32_t i = 0; i < kMaxPlayers; ++i)
        m_averagePlayerMetrics[i] = std::move(averages[i]);
    m_globalMetrics = global;
    return true;
}

// --- The average player metrics ---------------------------------------------

namespace KyMetricsAverages
{
// A JSON number as a float, clamped so that huge numbers stay finite.
double NumberOf(const cJSON* item)
{
    // Anything that is not a number, a missing item included, reads as 0.
    if (!cJSON_IsNumber(item))
        return 0.0;
    const double value = item->valuedouble;
    // NaN is the one value that differs from itself; it is caught here because the clamp below is
    // not meant for it. An infinity is clamped to 3.0e38, which still fits a float.
    if (!(value == value))
        return 0.0;
    return std::max(-3.0e38, std::min(3.0e38, value));
}

bool EqualsNoCase(const std::string& a, const char* b)
{
    // The lengths are compared first, so a name does not match a longer one that begins with it,
    // such as DecileDmg and DecileDmgToBoss.
    return a.size() == std::strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}

// Returns which list a name stands for, as a member pointer that works on any of the four records;
// null for an unknown name.
std::vector<float> KyAveragePlayerMetrics::*DecileField(const std::string& name)
{
    static const struct
    {
        const char* name;
        std::vector<float> KyAveragePlayerMetrics::*field;
    } kDeciles[] = {
        {"DecileDmg", &KyAveragePlayerMetrics::DecileDmg},
        {"DecileDmgToBoss", &KyAveragePlayerMetrics::DecileDmgToBoss},
        {"DecileDmgInBonus", &KyAveragePlayerMetrics::DecileDmgInBonus},
        {"DecileDmgInCheckpoint", &KyAveragePlayerMetrics::DecileDmgInCheckpoint},
        {"DecileKills", &KyAveragePlayerMetrics::DecileKills},
        {"DecileKillsInHq", &KyAveragePlayerMetrics::DecileKillsInHq},
        {"DecileKillsInBonus", &KyAveragePlayerMetrics::DecileKillsInBonus},
        {"DecileKillsInCheckpoint", &KyAveragePlayerMetrics::DecileKillsInCheckpoint},
        {"DecileDmgTaken", &KyAveragePlayerMetrics::DecileDmgTaken},
        {"DecileDmgTakenInHq", &KyAveragePlayerMetrics::DecileDmgTakenInHq},
        {"DecileDmgTakenInBonus", &KyAveragePlayerMetrics::DecileDmgTakenInBonus},
        {"DecileDmgTakenInCheckpoint", &KyAveragePlayerMetrics::DecileDmgTakenInCheckpoint},
    };
    for (const auto& decile : kDeciles)
        if (EqualsNoCase(name, decile.name))
            return decile.field;
    return nullptr;
}

// A decile list holds at most this many values: a reply cannot grow it without bound.
constexpr size_t kMaxDecileValues = 1024;

// Handles members whose name has no player count. Names are matched exactly, and an unknown one is
// ignored without a warning.
void ReadGlobal(const std::string& name, const cJSON* item, KyAveragePlayerMetrics (&averages)[4],
                KyGlobalAverageMetrics& global)
{
    const double number = NumberOf(item);
    static const struct
    {
        const char* name;
        float KyGlobalAverageMetrics::*field;
    } kGlobals[] = {
        {"GlobalKills", &KyGlobalAverageMetrics::GlobalKills},
        {"GlobalKillsPerSecond", &KyGlobalAverageMetrics::GlobalKillsPerSecond},
        {"GlobalDeaths", &KyGlobalAverageMetrics::GlobalDeaths},
        {"GlobalDeathsPerSecond", &KyGlobalAverageMetrics::GlobalDeathsPerSecond},
        {"GlobalLevelsWon", &KyGlobalAverageMetrics::GlobalLevelsWon},
        {"GlobalLevelsWonPerSecond", &KyGlobalAverageMetrics::GlobalLevelsWonPerSecond},
        {"GlobalLevelsLost", &KyGlobalAverageMetrics::GlobalLevelsLost},
        {"GlobalLevelsLostPerSecond", &KyGlobalAverageMetrics::GlobalLevelsLostPerSecond},
    };
    if (name == "AvgPerfPoints")
    {
        // This value has no player count in its name, so it is copied to all four records.
        for (KyAveragePlayerMetrics& record : averages)
            record.AvgPerfPoints = static_cast<float>(number);
        return;
    }
    if (name == "GlobalMetricsTimestamp")
    {
        // The bound of 9.0e18 lies just below the largest 64-bit signed integer, about 9.22e18, so
        // the conversion cannot overflow.
        const double clamped = std::max(-9.0e18, std::min(9.0e18, number));
        global.GlobalMetricsTimestamp = static_cast<int64_t>(clamped);
        return;
    }
    for (const auto& entry : kGlobals)
        if (name == entry.name)
            global.*entry.field = static_cast<float>(number);
}

// Stores one member in the record for its player count, trying the level times first, then the
// trust flags and finally the decile lists. The trust flags must be numbers above zero: a JSON
// true is not a number, reads as 0 and leaves the data untrusted.
void ReadField(const std::string& field, const cJSON* item, KyAveragePlayerMetrics& record)
{
    const double number = NumberOf(item);
    static const struct
    {
        const char* name;
        float KyAveragePlayerMetrics::*field;
    } kTimes[] = {
        {"AvgLevelTimeNormal", &KyAveragePlayerMetrics::AvgLevelTimeNormal},
        {"AvgLevelTimeBonus", &KyAveragePlayerMetrics::AvgLevelTimeBonus},
        {"AvgLevelTimeHQ", &KyAveragePlayerMetrics::AvgLevelTimeHQ},
        {"AvgLevelTimeCheckpoint", &KyAveragePlayerMetrics::AvgLevelTimeCheckpoint},
    };
    for (const auto& entry : kTimes)
        if (field == entry.name)
        {
            record.*entry.field = static_cast<float>(number);
            return;
        }
    if (EqualsNoCase(field, "NormalDataTrusted"))
        record.NormalDataTrusted = number > 0.0;
    else if (field == "BonusDataTrusted")
        record.BonusDataTrusted = number > 0.0;
    else if (field == "HQDataTrusted")
        record.HQDataTrusted = number > 0.0;
    else if (field == "CheckpointDataTrusted")
        record.CheckpointDataTrusted = number > 0.0;
    else if (std::vector<float> KyAveragePlayerMetrics::*list = DecileField(field))
    {
        // A decile member that is not an array is dropped. Within an array, elements that are not
        // numbers are left out, so later values move up.
        if (!cJSON_IsArray(item))
            return;
        for (const cJSON* element = item->child; element != nullptr; element = element->next)
            if (cJSON_IsNumber(element) && (record.*list).size() < kMaxDecileValues)
                (record.*list).push_back(static_cast<float>(NumberOf(element)));
    }
    else
        KyLog(kLogWarning, g_logChannelDefault, "KyMetricsManager::SetAveragePlayerMetricsData",
              "unhandled metrics field: %s", field.c_str());
}
}  // namespace KyMetricsAverages

// Reads a flat JSON object whose member names may end in a blank and a player count. It returns
// false for a null text, broken JSON or a root that is not an object, in each case before the
// outputs are touched.
bool KyMetricsManagerDefs::ParseAveragePlayerMetrics(const char* text, size_t length,
                                                     KyAveragePlayerMetrics (&averages)[4],
                                                     KyGlobalAverageMetrics& global)
{
    using namespace KyMetricsAverages;
    if (text == nullptr)
        return false;
    // The length is passed along, so the text need not end with a zero byte. The tree belongs to
    // this function and is deleted on both paths that follow.
    cJSON* root = cJSON_ParseWithLength(text, length);
    if (root == nullptr)
        return false;
    if (!cJSON_IsObject(root))
    {
        cJSON_Delete(root);
        return false;
    }
    for (const cJSON* member = root->child; member != nullptr; member = member->next)
    {
        const std::string name = member->string != nullptr ? member->string : "";
        const size_t blank = name.find(' ');
        // The blank decides the kind: "GlobalKills" goes to the global values, while "DecileKills
        // 3" is split into the field DecileKills and the count 3.
        if (blank == std::string::npos)
        {
            ReadGlobal(name, member, averages, global);
            continue;
        }
        const std::string field = name.substr(0, blank);
        const std::string count = name.substr(blank + 1);
        if (count.empty())
            continue;
        // Checked before it becomes an index. A bad count skips this member only, and the rest of
        // the object is still read.
        if (count[0] < '1' || count[0] > '4')
        {
            KyLog(kLogWarning, g_logChannelDefault, "KyMetricsManager::SetAveragePlayerMetricsData",
                  "Could not read global average data correctly. player count per data not read correctly.");
            continue;
        }
        // Counts start at 1 and records at 0, so "DecileKills 3" fills averages[2].
        ReadField(field, member, averages[count[0] - '1']);
    }
    cJSON_Delete(root);
    return true;
}
