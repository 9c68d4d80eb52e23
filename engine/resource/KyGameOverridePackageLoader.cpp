/*
 * Runs the update of a game's override package as a chain of named states: fetch the manifest,
 * compare the cached package's header, download and save when they differ, then load, verify and
 * activate. A second entry activates the cached package alone. States share the loader's manifest,
 * context and time-skew flag, and wait in Tick for slots that storage completions fill. Outcomes
 * that change or clear the package are announced to the session manager in steps 1 to 3 through a
 * background job, whose completion picks the next state. Each finished run rests in the end state,
 * from which a new one may begin.
 */
#include "engine/resource/KyGameOverridePackageLoader.h"

#include <tinyxml2.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/KyAssert.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyStringUtils.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyStateStack.h"
#include "engine/resource/IKyGameSessionManager.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/resource/KyPakFormat.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/storage/KyStorageManager.h"
#include "platform/http/KyNetworkDownloader.h"
#include "platform/http/KyS3Settings.h"

namespace
{
// These names are the keys under which CreateStates registers the states and by which ChangeState
// finds them, and Begin and IsDone compare the current name with them as text. A state has to be
// registered under the same constant that the transitions use.
constexpr const char* kStateIdle = "StateIdle";
constexpr const char* kStateBegin = "StateBegin";
constexpr const char* kStateEnd = "StateEnd";
constexpr const char* kStateDownloadManifest = "StateDownloadOverridePackageManifest";
constexpr const char* kStateError = "StateOverridePackageError";
constexpr const char* kStateDone = "StateOverridePackageDone";
constexpr const char* kStateCheckCached = "StateCheckCachedOverridePackage";
constexpr const char* kStateLoadDuringUpdate = "StateLoadCachedOverridePackageDuringUpdate";
constexpr const char* kStateLoadStandalone = "StateLoadCachedOverridePackageStandalone";
constexpr const char* kStateDeleteBeforeSuccess = "StateDeleteOverridePackageBeforeSuccess";
constexpr const char* kStateDeleteBeforeError = "StateDeleteOverridePackageBeforeError";
constexpr const char* kStateDownloadPackage = "StateDownloadOverridePackage";
constexpr const char* kStateApply = "StateApplyOverridePackage";

constexpr const char* kKeepCurrent = "The current override package (if any) will continue to be used";

// A function-name line: the name alone, with empty text.
void LogFunction(const char* function) { KyLog(kLogStatus, g_logChannelDefault, function, "%s", ""); }

// The store's endpoint, set from the settings file.

// Where a storage completion is recorded on the storage thread until the
// game thread's Tick takes it. Shared with the request, so a completion that
// arrives after its state (or the loader) has gone lands harmlessly here.
struct StorageSlot
{
    // Guards the fields below. A completion writes them on the storage thread and Take reads them
    // on the game thread.
    std::mutex m_lock;
    bool m_done = false;
    // Tells a completion that brought a result from one that came with none. Both set m_done, so a
    // waiting state moves on either way, and m_status counts only when this is true.
    bool m_hasResult = false;
    int32_t m_status = kStorageStatusFailed;
    std::vector<uint8_t> m_data;      // the loaded bytes
    // A save request is given a pointer into this vector, not a copy, so it must not be resized or
    // dropped between the request and its completion.
    std::vector<uint8_t> m_saveData;  // a save's bytes, kept until the save is served

    // Takes the completion on the game thread; false while none has arrived.
    bool Take(bool& hasResult, int32_t& status, std::vector<uint8_t>* data)
    {
        // Polled once per Tick, so the lock is held only for a few assignments and a swap, and the
        // loaded bytes change hands without being copied.
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_done)
            return false;
        hasResult = m_hasResult;
        status = m_status;
        // A caller that expects no bytes, such as a save or a delete, passes null. The swap leaves
        // the caller's old vector in the slot, and m_done stays set, so callers drop the slot
        // after a successful Take and do not ask it twice.
        if (data != nullptr)
            data->swap(m_data);
        m_saveData.clear();
        return true;
    }
};

// User data of one storage request; deleted by its completion.
struct StorageTicket
{
    // This reference keeps the slot alive until the completion has run, even when the state that
    // made the request has already dropped its own.
    std::shared_ptr<StorageSlot> m_slot;
    KyStorageManager* m_manager;
};

void OnLoadDone(void* userData, KyStorageLoadResult* result)
{
    // The ticket is declared before the guard, so it is destroyed after it. The ticket may hold
    // the last reference to the slot, and in the other order the mutex could be destroyed while
    // still locked.
    std::unique_ptr<StorageTicket> ticket(static_cast<StorageTicket*>(userData));
    std::lock_guard<std::mutex> guard(ticket->m_slot->m_lock);
    StorageSlot& slot = *ticket->m_slot;
    // Set first but under the lock, so Take cannot see it before the fields below are filled. The
    // early return for a null result also depends on it: without the flag the state would wait
    // forever.
    slot.m_done = true;
    if (result == nullptr)
        return;
    slot.m_hasResult = true;
    slot.m_status = result->m_status;
    if (result->m_data != nullptr && result->m_size > 0)
        slot.m_data.assign(result->m_data, result->m_data + result->m_size);
    // The bytes belong to the result, so they are copied into the slot before the result goes back
    // to the manager.
    ticket->m_manager->FreeLoadResult(result);
}

// Completion of saves and deletes, which bring back a status but no bytes. A null result is
// recorded as a failure with m_hasResult false.
void OnResultDone(void* userData, KyStorageResult* result)
{
    std::unique_ptr<StorageTicket> ticket(static_cast<StorageTicket*>(userData));
    std::lock_guard<std::mutex> guard(ticket->m_slot->m_lock);
    StorageSlot& slot = *ticket->m_slot;
    slot.m_done = true;
    slot.m_hasResult = result != nullptr;
    slot.m_status = result != nullptr ? result->m_status : kStorageStatusFailed;
}

// A fresh slot and the ticket for one request; the ticket is freed here when
// the request is refused (no completion will come).
struct PendingRequest
{
    // The state copies this pointer once the request is accepted, and the ticket holds another
    // copy, so either side may finish first.
    std::shared_ptr<StorageSlot> m_slot = std::make_shared<StorageSlot>();
    StorageTicket* m_ticket = nullptr;

    explicit PendingRequest(KyStorageManager* manager) { m_ticket = new StorageTicket{m_slot, manager}; }
    // Call this only when the storage manager returned non-zero. After an accepted request the
    // completion deletes the ticket, and a call here would delete it a second time.
    void Refused()
    {
        delete m_ticket;
        m_ticket = nullptr;
    }
};

bool ParseHexDigest(const char* text, uint8_t out[KyDigestUtils::kSha256Size])
{
    return KyStringUtils::HexDecode(text, out, KyDigestUtils::kSha256Size);
}

// A manifest number: decimal digits only, no sign, blanks or other text, and
// no more than 32 bits ("4294967338" would otherwise wrap to 42). Anything
// else reads as 0, which the manifest refuses.
uint32_t ReadDecimalAttribute(const tinyxml2::XMLElement* element, const char* name)
{
    const char* text = element->Attribute(name);
    if (text == nullptr || *text == '\0')
        return 0;
    // The running value is 64 bits wide and is checked after each digit, so it is at most
    // 4294967295 before the next multiplication and cannot overflow. "4294967295" is returned
    // whole, "4294967296" gives 0 at its last digit, and "12a" gives 0 at the letter.
    uint64_t value = 0;
    for (const char* p = text; *p != '\0'; ++p)
    {
        if (*p < '0' || *p > '9')
            return 0;
        value = value * 10 + uint64_t(*p - '0');
        if (value > UINT32_MAX)
            return 0;
    }
    return uint32_t(value);
}
}  // namespace

// Lets a queued job learn whether its loader still exists. Read and cleared
// on the game thread only.
struct KyGameOverridePackageLoader::Link
{
    // Set by the loader's constructor and nulled by its destructor. Jobs share ownership of the
    // Link, so they can still read this pointer after the loader is gone.
    KyGameOverridePackageLoader* m_loader = nullptr;
};

// ---------------------------------------------------------------------------
// States

class KyGameOverridePackageLoader::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(KyGameOverridePackageLoader* loader) : m_loader(loader) {}

protected:
    // A plain back pointer. The states live in the state stack that the loader owns, and they
    // reach the manifest, the flags and the transitions through it.
    KyGameOverridePackageLoader* m_loader;
};

// The resting state before the first run. Begin accepts a new run from here or from the end state,
// but IsDone is true only for the end state.
class KyGameOverridePackageLoader::StateIdle : public StateBase
{
public:
    using StateBase::StateBase;
};

class KyGameOverridePackageLoader::StateEnd : public StateBase
{
public:
    using StateBase::StateBase;
};

class KyGameOverridePackageLoader::StateBegin : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override { m_loader->ChangeState(kStateDownloadManifest); }
};

// Done and Error: log and end.
class KyGameOverridePackageLoader::StateOverridePackageDone : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        LogFunction("KyGameOverridePackageLoader::StateOverridePackageDone::OnEnter");
        m_loader->ChangeState(kStateEnd);
    }
};

class KyGameOverridePackageLoader::StateOverridePackageError : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        LogFunction("KyGameOverridePackageLoader::StateOverridePackageError::OnEnter");
        m_loader->ChangeState(kStateEnd);
    }
};

// First step of an update. Status 200 leads to the cache check, 404 to deleting the cached package
// with a successful end, and a failed request or another status to an error that leaves the cached
// package in place.
class KyGameOverridePackageLoader::StateDownloadOverridePackageManifest : public StateBase
{
public:
    using StateBase::StateBase;

    void OnEnter(const char*) override
    {
        m_request = m_loader->SendDownload("override_package_manifest");
        if (m_request == nullptr)
        {
            KyLog(kLogStatus, g_logChannelDefault, kFunction,
                  "Failed to make request to download override package manifest for network version %u",
                  m_loader->GetNetworkVersion());
            KyLog(kLogStatus, g_logChannelDefault, kFunction, "%s", kKeepCurrent);
            m_loader->ChangeState(kStateError);
        }
    }

    void Tick(float) override
    {
        // The request is null when OnEnter could not send it or once its response has been read,
        // so a response is handled at most once.
        if (m_request == nullptr || !m_request->IsIdle())
            return;
        PlatformHttpResponse response;
        const bool obtained = m_request->ReadResponse(response);
        // The body lives in the request: keep a copy before letting it go.
        const std::vector<uint8_t> body = KyGameOverridePackageLoader::CopyBody(response);
        // Resetting the request frees the memory that response.m_body points to, so the next line
        // points it at the copy. IsRequestTimeTooSkewed is still given this response further down.
        m_request.reset();
        response.m_body = body.empty() ? nullptr : body.data();
        const uint32_t version = m_loader->GetNetworkVersion();
        if (!obtained)
        {
            KyLog(kLogStatus, g_logChannelDefault, kFunction,
                  "An error occurred when downloading override package manifest for network version %u", version);
            KyLog(kLogStatus, g_logChannelDefault, kFunction, "%s", kKeepCurrent);
            m_loader->ChangeState(kStateError);
        }
        else if (response.m_statusCode == 200)
        {
            KyLog(kLogStatus, g_logChannelDefault, kFunction, "Successfully downloaded override package manifest");
            m_loader->NotifyDownloadListeners();
            ProcessManifest(body);
        }
        else if (response.m_statusCode == 404)
        {
            KyLog(kLogStatus, g_logChannelDefault, kFunction,
                  "An override package manifest is not present for network version %u", version);
            // The absence of a manifest is a valid answer, meaning that this network version has
            // no override package. The cached one is removed and the run ends through the done
            // state.
            m_loader->ChangeState(kStateDeleteBeforeSuccess);
        }
        else
        {
            KyLog(kLogError, g_logChannelDefault, kFunction,
                  "Failed to download override package manifest for network version %u (status %d)", version,
                  response.m_statusCode);
            KyLog(kLogStatus, g_logChannelDefault, kFunction, "%s", kKeepCurrent);
            // A skewed clock is recorded in the loader's flag in place of a notification to the
            // download listeners. The flag stays set until the next BeginUpdateOverridePackage.
            if (KyNetworkDownloader::IsRequestTimeTooSkewed(response))
                m_loader->m_timeSkewed = true;
            else
                m_loader->NotifyDownloadListeners();
            m_loader->ChangeState(kStateError);
        }
    }

    void OnExit(const char*) override { m_request.reset(); }

private:
    static constexpr const char* kFunction = "KyGameOverridePackageLoader::StateDownloadOverridePackageManifest::Tick";

    void ProcessManifest(const std::vector<uint8_t>& body)
    {
        LogFunction("KyGameOverridePackageLoader::StateDownloadOverridePackageManifest::ProcessManifest");
        Manifest manifest;
        if (!ParseManifest(body.data(), body.size(), manifest))
        {
            // A manifest that arrived but cannot be used also costs the cached package, unlike a
            // failed download, which keeps it.
            m_loader->ChangeState(kStateDeleteBeforeError);
            return;
        }
        // The check, the download and the load during the update all read this copy, and
        // m_hasManifest tells the load state to verify against it and not against the stored
        // manifest.
        m_loader->m_manifest = manifest;
        m_loader->m_hasManifest = true;
        m_loader->ChangeState(kStateCheckCached);
    }

    std::unique_ptr<PlatformHttpRequest> m_request;
};

// Decides between using the cached package and downloading a new one by reading only the header.
// The size and digest are not looked at here; the load state checks them over the whole file.
class KyGameOverridePackageLoader::StateCheckCachedOverridePackage : public StateBase
{
public:
    using StateBase::StateBase;

    void OnEnter(const char*) override
    {
        m_pending.reset();
        m_manifestId = m_loader->m_manifest.m_id;
        m_manifestSize = m_loader->m_manifest.m_size;
        KyStorageManager* storage = KyStorageManager::GetInstance();
        if (storage == nullptr)
        {
            m_loader->ChangeState(kStateError);
            return;
        }
        // The header alone tells the cached package's id.
        KyStorageLoadOptions options;
        options.m_maxBytes = KyPakFormat::kHeaderSize;
        PendingRequest request(storage);
        KyStorageLoadCallbacks callbacks;
        callbacks.Add(OnLoadDone, request.m_ticket);
        // A non-zero return means the request was refused and no completion will come, so the
        // ticket has to be released here. The same convention holds for the load, save and delete
        // requests in the other states.
        if (storage->RequestLoad(nullptr, kCacheFile, kStorageLocationUserData, &options, callbacks) != 0)
        {
            request.Refused();
            KyLog(kLogError, g_logChannelDefault, "KyGameOverridePackageLoader::StateCheckCachedOverridePackage::OnEnter",
                  "Failed to load %s", kCacheFile);
            m_loader->ChangeState(kStateDeleteBeforeError);
            return;
        }
        m_pending = request.m_slot;
    }

    // The load completion, taken on the game thread.
    void Tick(float) override
    {
        bool hasResult = false;
        int32_t status = kStorageStatusFailed;
        std::vector<uint8_t> data;
        // The slot is null when OnEnter has already chosen another state, and Take is false while
        // the storage thread is still working. In both cases there is nothing to do this frame.
        if (m_pending == nullptr || !m_pending->Take(hasResult, status, &data))
            return;
        m_pending.reset();
        static constexpr const char* kFunction =
            "KyGameOverridePackageLoader::StateCheckCachedOverridePackage::OnCompleteLoad";
        // The size test must come before the two reads of the header, because a missing or short
        // file yields fewer bytes. A failed load, a wrong identifier and a different id all count
        // as no match and lead to a download. The id is compared as unsigned because the manifest
        // keeps the 32-bit word in a signed field.
        const bool matches = hasResult && status == kStorageStatusDone && data.size() >= KyPakFormat::kHeaderSize &&
                             std::memcmp(data.data(), KyPakFormat::kIdentifier, 4) == 0 &&
                             KyPakFormat::ReadU32(data.data() + KyPakFormat::kHeaderPackageId) ==
                                 uint32_t(m_manifestId);
        if (matches)
        {
            KyLog(kLogStatus, g_logChannelDefault, kFunction,
                  "Using cached override package because it matches unique id in manifest");
            m_loader->ChangeState(kStateLoadDuringUpdate);
        }
        else
        {
            KyLog(kLogStatus, g_logChannelDefault, kFunction,
                  "Did not find cached override package with unique id in manifest. Downloading a new one.");
            m_loader->ChangeState(kStateDownloadPackage);
        }
    }

    void OnExit(const char*) override
    {
        m_manifestId = 0;
        m_manifestSize = 0;
        m_pending.reset();
    }

private:
    int32_t m_manifestId = 0;
    int32_t m_manifestSize = 0;
    std::shared_ptr<StorageSlot> m_pending;
};

// Loads the cached package, verifies it against a manifest and activates it. It is registered
// under two names, for the update and for the standalone activation, and the two differ only in
// whether the loader holds a freshly downloaded manifest.
class KyGameOverridePackageLoader::StateLoadCachedOverridePackageBase : public StateBase
{
public:
    explicit StateLoadCachedOverridePackageBase(KyGameOverridePackageLoader* loader) : StateBase(loader)
    {
        // The follow-up states, which are entered after the announcement and not directly. A
        // package that fails to load or verify is deleted and the run ends as an error; a missing
        // one goes through the same deletion but ends as done.
        m_afterFailure = kStateDeleteBeforeError;
        m_afterNotFound = kStateDeleteBeforeSuccess;
        m_afterSuccess = kStateDone;
    }

    void OnEnter(const char*) override
    {
        static constexpr const char* kFunction = "KyGameOverridePackageLoader::StateLoadCachedOverridePackageBase::OnEnter";
        LogFunction(kFunction);
        m_pending.reset();
        m_pendingManifest.reset();
        KyStorageManager* storage = KyStorageManager::GetInstance();
        if (storage == nullptr)
        {
            // Failures here still pass through the apply state with id 0, so the session manager
            // hears that no override package is in force before the run moves on.
            m_loader->BeginApplyOverridePackage(kStateError, 0);
            return;
        }
        // One byte past the limit, so that an oversized file shows as such.
        KyStorageLoadOptions options;
        options.m_maxBytes = kMaxPackageSize + 1;
        PendingRequest request(storage);
        KyStorageLoadCallbacks callbacks;
        callbacks.Add(OnLoadDone, request.m_ticket);
        if (storage->RequestLoad(nullptr, kCacheFile, kStorageLocationUserData, &options, callbacks) != 0)
        {
            request.Refused();
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to load %s", kCacheFile);
            m_loader->BeginApplyOverridePackage(m_afterFailure.CStr(), 0);
            return;
        }
        m_pending = request.m_slot;
        // Without an update's manifest the package is checked against the one
        // stored beside it.
        m_storedManifest = Manifest();
        // Cleared at each entry because the state object is reused between runs, and a stored
        // manifest from an earlier run must not vouch for this package.
        m_hasStoredManifest = false;
        if (!m_loader->m_hasManifest)
        {
            KyStorageLoadOptions manifestOptions;
            // The extra byte lets ReadManifest see an oversized file as too long and refuse it,
            // where a load cut at the limit would look like a complete text.
            manifestOptions.m_maxBytes = kMaxManifestSize + 1;
            PendingRequest manifestRequest(storage);
            KyStorageLoadCallbacks manifestCallbacks;
            manifestCallbacks.Add(OnLoadDone, manifestRequest.m_ticket);
            // A refusal here does not end the state. The package load is already under way, and
            // Tick rejects the package later because m_hasStoredManifest is still false.
            if (storage->RequestLoad(nullptr, kManifestCacheFile, kStorageLocationUserData, &manifestOptions,
                                     manifestCallbacks) != 0)
                manifestRequest.Refused();
            else
                m_pendingManifest = manifestRequest.m_slot;
        }
    }

    // The load completions, taken on the game thread.
    void Tick(float) override
    {
        static constexpr const char* kFunction =
            "KyGameOverridePackageLoader::StateLoadCachedOverridePackageBase::OnCompleteLoad";
        // The stored manifest is taken first, since the package cannot be judged without it. If
        // the package arrives earlier, its completion waits in its slot until a later Tick.
        if (m_pendingManifest != nullptr)
        {
            bool manifestLoaded = false;
            int32_t manifestStatus = kStorageStatusFailed;
            std::vector<uint8_t> manifestText;
            if (!m_pendingManifest->Take(manifestLoaded, manifestStatus, &manifestText))
                return;
            m_pendingManifest.reset();
            // ReadManifest runs only on a completed load, and the stored copy must meet the same
            // limits as a downloaded manifest. When it is false the package is refused below.
            m_hasStoredManifest = manifestLoaded && manifestStatus == kStorageStatusDone &&
                                  ReadManifest(manifestText.data(), manifestText.size(), m_storedManifest, kFunction);
        }
        bool hasResult = false;
        int32_t status = kStorageStatusFailed;
        std::vector<uint8_t> data;
        if (m_pending == nullptr || !m_pending->Take(hasResult, status, &data))
            return;
        m_pending.reset();
        const bool managers = KyResourceManager::PeekInstance() != nullptr && KyStorageManager::GetInstance() != nullptr;
        // A file that does not exist is a normal outcome and is handled separately below. A
        // missing result, a missing manager or another status is a failure and leads to the
        // deletion of the cached files.
        if (!hasResult || !managers || (status != kStorageStatusDone && status != kStorageStatusNotFound))
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "An error occurred while loading override package");
            m_loader->BeginApplyOverridePackage(m_afterFailure.CStr(), 0);
            return;
        }
        if (status == kStorageStatusNotFound)
        {
            KyLog(kLogStatus, g_logChannelDefault, kFunction, "Failed to find cached override package");
            m_loader->BeginApplyOverridePackage(m_afterNotFound.CStr(), 0);
            return;
        }
        // The load asked for one byte more than the limit, so an oversized file arrives with
        // kMaxPackageSize + 1 bytes and fails here.
        bool valid = data.size() >= KyPakFormat::kHeaderSize && data.size() <= kMaxPackageSize;
        // The package must also be the one its manifest names: the update's,
        // or the one stored beside it when it was downloaded.
        if (valid && m_loader->m_hasManifest)
            valid = VerifyPackage(data.data(), data.size(), m_loader->m_manifest);
        else if (valid && !m_hasStoredManifest)
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to load %s", kManifestCacheFile);
            valid = false;
        }
        else if (valid)
            valid = VerifyPackage(data.data(), data.size(), m_storedManifest);
        // Stays 0 unless activation succeeds, and 0 is the id that announces no package.
        int32_t packageId = 0;
        if (valid)
        {
            KyLog(kLogStatus, g_logChannelDefault, kFunction, "Applying override package");
            // Activation comes last because it drops the current override layers before adding the
            // new one. A package that failed verification never gets that far.
            valid = m_loader->ActivatePackage(data.data(), data.size(), packageId);
        }
        if (!valid)
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Loaded an invalid override package");
            m_loader->BeginApplyOverridePackage(m_afterFailure.CStr(), 0);
            return;
        }
        m_loader->BeginApplyOverridePackage(m_afterSuccess.CStr(), packageId);
    }

    void OnExit(const char*) override
    {
        m_pending.reset();
        m_pendingManifest.reset();
    }

private:
    KyStringFixed<64> m_afterFailure;
    KyStringFixed<64> m_afterNotFound;
    KyStringFixed<64> m_afterSuccess;
    std::shared_ptr<StorageSlot> m_pending;
    std::shared_ptr<StorageSlot> m_pendingManifest;
    Manifest m_storedManifest;
    bool m_hasStoredManifest = false;
};

// Announces a package id in steps 2 (worker thread) and 3 (game thread), then
// moves the loader on.
class KyGameOverridePackageLoader::AnnounceJob : public KyAsyncResourceCreator::ResourceCreator
{
public:
    // Must be built on the game thread. It copies what the worker thread will need, because Create
    // may run after the loader has been destroyed.
    AnnounceJob(KyGameOverridePackageLoader* loader, int32_t packageId, const char* nextState)
        : m_link(loader->m_link), m_sessionManager(loader->m_sessionManager), m_context(loader->m_context),
          m_packageId(packageId)
    {
        m_nextState = nextState;
    }

    // Runs on the queue's server thread and so stays away from the Link and the loader, using only
    // the members copied at construction. The session manager must therefore accept step 2 from
    // another thread.
    void Create(const char*) override
    {
        if (m_sessionManager != nullptr)
            m_sessionManager->ApplyOverridePackage(m_context, m_packageId, 2);
    }

    void OnCreated(const char*) override
    {
        // The loader may have been destroyed while the job was waiting. Step 3 and the state
        // change are then dropped, though step 2 has already been announced.
        KyGameOverridePackageLoader* loader = m_link->m_loader;
        if (loader == nullptr)
            return;
        loader->Announce(m_packageId, 3);
        // This is what moves the loader out of its apply or delete state, so those states stay
        // current until the creator has pumped the job's completion.
        loader->ChangeState(m_nextState.CStr());
    }

    bool RequestCancel() override { return false; }
    bool IsCancelable() const override { return false; }

private:
    std::shared_ptr<Link> m_link;
    // A plain pointer that Create uses without asking whether the loader still exists, so the
    // session manager has to outlive the queued jobs.
    IKyGameSessionManager* m_sessionManager;
    int32_t m_context;
    int32_t m_packageId;
    KyStringFixed<64> m_nextState;
};

namespace
{
// Hands an announcement job to the "Default" queue; false when it was refused
// (the job is gone then).
bool QueueAnnounceJob(KyAsyncResourceCreator::ResourceCreator* job)
{
    KyAsyncResourceCreator* creator = KyAsyncResourceCreator::GetInstance();
    return creator->QueueTask(creator->GetDefaultQueue(), job, "");
}
}  // namespace

// Deletes the cached package and its manifest, clears the override layers and announces id 0. It
// is registered twice with different follow-ups, so one sequence serves both the successful and
// the failed ending.
class KyGameOverridePackageLoader::StateDeleteOverridePackageBase : public StateBase
{
public:
    StateDeleteOverridePackageBase(KyGameOverridePackageLoader* loader, const char* nextState) : StateBase(loader)
    {
        m_nextState = nextState;
    }

    void OnEnter(const char*) override
    {
        static constexpr const char* kFunction = "KyGameOverridePackageLoader::StateDeleteOverridePackageBase::OnEnter";
        m_pending.reset();
        KyStorageManager* storage = KyStorageManager::GetInstance();
        if (storage == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Storage manager is invalid");
            m_loader->ChangeState(kStateError);
            return;
        }
        m_progress = 1;
        // The package and the manifest stored beside it go together.
        m_pending = RequestDelete(storage, kCacheFile);
        // The second delete is requested only if the first was accepted, so a null
        // m_pendingManifest stands for a refusal of either. The assignment before it also sets the
        // slot that Tick polls.
        m_pendingManifest = m_pending != nullptr ? RequestDelete(storage, kManifestCacheFile) : nullptr;
        if (m_pendingManifest == nullptr)
        {
            m_progress = 0;
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to delete override package");
            m_loader->ChangeState(kStateError);
        }
    }

    void Tick(float) override
    {
        bool hasResult = false;
        int32_t status = kStorageStatusFailed;
        // Whatever the outcomes: a missing file is no failure.
        if (m_progress == 1 && m_pending != nullptr && m_pending->Take(hasResult, status, nullptr))
            m_pending.reset();
        // The two deletes may finish in either order and on different frames. Each slot is dropped
        // once its completion is taken, and only when both are null does the progress reach 2.
        if (m_progress == 1 && m_pendingManifest != nullptr && m_pendingManifest->Take(hasResult, status, nullptr))
            m_pendingManifest.reset();
        if (m_progress == 1 && m_pending == nullptr && m_pendingManifest == nullptr)
            m_progress = 2;
        if (m_progress != 2)
            return;
        // Moved to 3 before the job is queued because this state stays current until the job
        // completes. Without it each further Tick would clear the layers and queue another
        // announcement.
        m_progress = 3;
        KY_ASSERT_GAME_THREAD();
        KyResourceManager::GetInstance()->ClearOverridePakFiles();
        auto* job = new AnnounceJob(m_loader, 0, m_nextState.CStr());
        // Step 1 has to be announced before the job is queued, since the server thread may
        // announce step 2 as soon as it has the job.
        m_loader->Announce(0, 1);
        if (!QueueAnnounceJob(job))
            m_loader->ChangeState(m_nextState.CStr());
    }

    void OnExit(const char*) override
    {
        m_progress = 0;
        m_pending.reset();
        m_pendingManifest.reset();
    }

private:
    // A delete of one cached file (a folder of that name included); null when refused.
    static std::shared_ptr<StorageSlot> RequestDelete(KyStorageManager* storage, const char* file)
    {
        KyStorageDeleteOptions options;
        options.m_enableDeleteDirectory = 1;
        PendingRequest request(storage);
        KyStorageDeleteCallbacks callbacks;
        callbacks.Add(OnResultDone, request.m_ticket);
        // When the request is refused the null return is the only sign of it, and the caller logs
        // the error and ends the run.
        if (storage->RequestDelete(nullptr, file, kStorageLocationUserData, &options, callbacks) != 0)
        {
            request.Refused();
            return nullptr;
        }
        return request.m_slot;
    }

    // The state entered once the announcement has finished, or at once when the job could not be
    // queued.
    KyStringFixed<64> m_nextState;
    // 0 idle, 1 deletes requested, 2 deletes finished, 3 layer cleared and job queued.
    std::atomic<int32_t> m_progress{0};
    std::shared_ptr<StorageSlot> m_pending;
    std::shared_ptr<StorageSlot> m_pendingManifest;
};

// Downloads the package, verifies it against the manifest, and saves the package and then the
// manifest to the cache. Tick works in two phases: it waits for the HTTP response, then for the
// storage completions once m_saveInProgress is set.
class KyGameOverridePackageLoader::StateDownloadOverridePackage : public StateBase
{
public:
    using StateBase::StateBase;

    void OnEnter(const char*) override
    {
        m_saveInProgress = false;
        m_manifestSaved = false;
        m_pending.reset();
        m_request = m_loader->SendDownload("override_package");
        if (m_request == nullptr)
            m_loader->ChangeState(kStateError);
    }

    void Tick(float) override
    {
        // During the saving phase the request is already gone, so this branch must come before the
        // test that returns on a null request.
        if (m_saveInProgress)
        {
            TakeSaveCompletion();
            return;
        }
        if (m_request == nullptr || !m_request->IsIdle())
            return;
        static constexpr const char* kFunction = "KyGameOverridePackageLoader::StateDownloadOverridePackage::Tick";
        PlatformHttpResponse response;
        const bool obtained = m_request->ReadResponse(response);
        // Not const, unlike the manifest's copy, because a successful body is moved on into the
        // storage slot and a large package is then not copied again.
        std::vector<uint8_t> body = KyGameOverridePackageLoader::CopyBody(response);
        m_request.reset();
        response.m_body = body.empty() ? nullptr : body.data();
        if (!obtained)
        {
            KyLog(kLogStatus, g_logChannelDefault, kFunction, "Failed to download override package");
            m_loader->ChangeState(kStateError);
        }
        else if (response.m_statusCode == 200)
        {
            KyLog(kLogStatus, g_logChannelDefault, kFunction, "Successfully downloaded override package");
            m_loader->NotifyDownloadListeners();
            ProcessDownloadedData(std::move(body));
        }
        else
        {
            KyLog(kLogStatus, g_logChannelDefault, kFunction, "Failed to download override package");
            if (KyNetworkDownloader::IsRequestTimeTooSkewed(response))
                m_loader->m_timeSkewed = true;
            else
                m_loader->NotifyDownloadListeners();
            // A response with any status but 200 removes the cached package and ends as done,
            // whereas a request that yielded no response leaves the cache alone and ends as an
            // error.
            m_loader->ChangeState(kStateDeleteBeforeSuccess);
        }
    }

    void OnExit(const char*) override
    {
        m_request.reset();
        m_pending.reset();
        m_saveInProgress = false;
        m_manifestSaved = false;
    }

private:
    void ProcessDownloadedData(std::vector<uint8_t>&& body)
    {
        LogFunction("KyGameOverridePackageLoader::StateDownloadOverridePackage::ProcessDownloadedData");
        KyStorageManager* storage = KyStorageManager::GetInstance();
        if (storage == nullptr)
        {
            m_loader->ChangeState(kStateError);
            return;
        }
        // Nothing reaches the cache unless it is the package the manifest
        // names; the package activated earlier stays in force.
        if (!m_loader->m_hasManifest || !VerifyPackage(body.data(), body.size(), m_loader->m_manifest))
        {
            m_loader->ChangeState(kStateError);
            return;
        }
        PendingRequest request(storage);
        // The slot keeps the bytes until the storage thread has written them.
        request.m_slot->m_saveData = std::move(body);
        // Refers to the vector inside the slot, so the pointer passed to RequestSave stays valid
        // after this function returns. The ticket keeps the slot alive even if the state is left
        // before the write has finished.
        const std::vector<uint8_t>& bytes = request.m_slot->m_saveData;
        KyStorageSaveOptions options;
        KyStorageSaveCallbacks callbacks;
        callbacks.Add(OnResultDone, request.m_ticket);
        if (storage->RequestSave(nullptr, bytes.data(), int32_t(bytes.size()), kCacheFile, kStorageLocationUserData,
                                 &options, callbacks) != 0)
        {
            request.Refused();
            m_loader->ChangeState(kStateDeleteBeforeError);
            return;
        }
        m_pending = request.m_slot;
        // Switches Tick to its second phase. It is set only after the request was accepted;
        // otherwise Tick would wait on a slot that does not exist.
        m_saveInProgress = true;
    }

    // The package is saved first, then its manifest beside it; the package
    // counts as stored once both are.
    void TakeSaveCompletion()
    {
        bool hasResult = false;
        int32_t status = kStorageStatusFailed;
        // Serves both completions in turn, as m_pending holds the package's slot first and the
        // manifest's slot after SaveManifest.
        if (m_pending == nullptr || !m_pending->Take(hasResult, status, nullptr))
            return;
        m_pending.reset();
        static constexpr const char* kFunction = "KyGameOverridePackageLoader::StateDownloadOverridePackage::OnCompleteSave";
        // The first success, with m_manifestSaved still false, starts the manifest save and
        // returns to wait. The second finds it true, skips this block and goes on to the final
        // checks. A refused manifest save clears hasResult and so takes the failure path below.
        if (hasResult && status == kStorageStatusDone && !m_manifestSaved)
        {
            // Marks that the manifest save has been asked for, not that it has finished. Its
            // result is judged when the second completion arrives.
            m_manifestSaved = true;
            if (SaveManifest())
                return;
            hasResult = false;
        }
        m_saveInProgress = false;
        if (!hasResult || status != kStorageStatusDone)
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to save downloaded override package to storage");
            m_loader->ChangeState(kStateError);
            return;
        }
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Successfully saved downloaded override package to storage");
        // The package is read back from the cache and verified again rather than activated from
        // the downloaded bytes, so a download and a cache hit share one path.
        m_loader->ChangeState(kStateLoadDuringUpdate);
    }

    // Queues the save of the manifest beside the package; false when refused.
    bool SaveManifest()
    {
        KyStorageManager* storage = KyStorageManager::GetInstance();
        if (storage == nullptr)
            return false;
        PendingRequest request(storage);
        // Writes the manifest anew from its parsed fields, so the stored file holds only what
        // ReadManifest needs. If a run stops between the two saves, the older manifest beside the
        // new package does not match it, and a standalone activation refuses the package.
        const std::string text = FormatManifest(m_loader->m_manifest);
        request.m_slot->m_saveData.assign(text.begin(), text.end());
        const std::vector<uint8_t>& bytes = request.m_slot->m_saveData;
        KyStorageSaveOptions options;
        KyStorageSaveCallbacks callbacks;
        callbacks.Add(OnResultDone, request.m_ticket);
        if (storage->RequestSave(nullptr, bytes.data(), int32_t(bytes.size()), kManifestCacheFile,
                                 kStorageLocationUserData, &options, callbacks) != 0)
        {
            request.Refused();
            return false;
        }
        // Replaces the package's slot, which TakeSaveCompletion has already dropped, so the next
        // Tick waits for the manifest.
        m_pending = request.m_slot;
        return true;
    }

    std::unique_ptr<PlatformHttpRequest> m_request;
    bool m_saveInProgress = false;
    bool m_manifestSaved = false;
    std::shared_ptr<StorageSlot> m_pending;
};

// Announces a package id, or 0 for none, and then moves to a follow-up state. The activation
// itself has already happened in the load state. The two fields at the end are its parameters,
// which BeginApplyOverridePackage fills before entering it.
class KyGameOverridePackageLoader::StateApplyOverridePackage : public StateBase
{
public:
    using StateBase::StateBase;

    void OnEnter(const char*) override
    {
        LogFunction("KyGameOverridePackageLoader::StateApplyOverridePackage::OnEnter");
        auto* job = new AnnounceJob(m_loader, m_packageId, m_nextState.CStr());
        // Comes before the queueing so that steps 1, 2 and 3 reach the session manager in that
        // order.
        m_loader->Announce(m_packageId, 1);
        // A refused job has already been destroyed by the creator, so it must not be deleted here.
        // Steps 2 and 3 are then not announced, and the run still moves on.
        if (!QueueAnnounceJob(job))
            m_loader->ChangeState(m_nextState.CStr());
    }

    KyStringFixed<64> m_nextState;
    int32_t m_packageId = 0;
};

// ---------------------------------------------------------------------------
// Loader

KyGameOverridePackageLoader::KyGameOverridePackageLoader(IKyGameSessionManager* sessionManager)
    : m_sessionManager(sessionManager), m_stateStack(std::make_unique<KyStateStack>()),
      m_link(std::make_shared<Link>())
{
    // Jobs copy the Link when they are built and look here for the loader, so it must be set
    // before any state can queue one.
    m_link->m_loader = this;
    CreateStates();
    m_stateStack->ChangeState(kStateIdle);
}

// Belongs on the game thread, where jobs read the Link in OnCreated. Storage requests still under
// way are not waited for; their tickets keep the slots they write to.
KyGameOverridePackageLoader::~KyGameOverridePackageLoader()
{
    // Jobs still queued find the loader gone and leave it alone.
    m_link->m_loader = nullptr;
    m_stateStack.reset();
}

// Has to run before the first ChangeState. BeginApplyOverridePackage casts the state found under
// kStateApply to StateApplyOverridePackage without a check, so that name must stay tied to that
// class.
void KyGameOverridePackageLoader::CreateStates()
{
    m_stateStack->AddState(kStateIdle, new StateIdle(this));
    m_stateStack->AddState(kStateBegin, new StateBegin(this));
    m_stateStack->AddState(kStateEnd, new StateEnd(this));
    m_stateStack->AddState(kStateDownloadManifest, new StateDownloadOverridePackageManifest(this));
    m_stateStack->AddState(kStateError, new StateOverridePackageError(this));
    m_stateStack->AddState(kStateDone, new StateOverridePackageDone(this));
    m_stateStack->AddState(kStateCheckCached, new StateCheckCachedOverridePackage(this));
    m_stateStack->AddState(kStateLoadDuringUpdate, new StateLoadCachedOverridePackageBase(this));
    m_stateStack->AddState(kStateLoadStandalone, new StateLoadCachedOverridePackageBase(this));
    m_stateStack->AddState(kStateDeleteBeforeSuccess, new StateDeleteOverridePackageBase(this, kStateDone));
    m_stateStack->AddState(kStateDeleteBeforeError, new StateDeleteOverridePackageBase(this, kStateError));
    m_stateStack->AddState(kStateDownloadPackage, new StateDownloadOverridePackage(this));
    m_stateStack->AddState(kStateApply, new StateApplyOverridePackage(this));
}

bool KyGameOverridePackageLoader::BeginUpdateOverridePackage(int32_t context)
{
    // Clears the time-skew flag, since this run contacts the server and may set it again. The
    // cached activation below downloads nothing and keeps the flag from the last update.
    return Begin(context, kStateBegin, "KyGameOverridePackageLoader::BeginUpdateOverridePackage", true);
}

bool KyGameOverridePackageLoader::BeginActivateCachedOverridePackage(int32_t context)
{
    return Begin(context, kStateLoadStandalone, "KyGameOverridePackageLoader::BeginActivateCachedOverridePackage",
                 false);
}

bool KyGameOverridePackageLoader::Begin(int32_t context, const char* target, const char* function,
                                        bool clearTimeSkew)
{
    KY_ASSERT_GAME_THREAD();
    // A refused call leaves the run under way alone: its context and
    // time-skew flag stay as they are.
    if (m_stateStack == nullptr)
        return false;
    const char* current = m_stateStack->GetTopStateName();
    // Only the idle and end states accept a new run. A second call while, say, the package is
    // downloading logs that state's name and returns false.
    if (current == nullptr || (std::strcmp(current, kStateIdle) != 0 && std::strcmp(current, kStateEnd) != 0))
    {
        KyLog(kLogError, g_logChannelDefault, function, "Failed to begin: state is %s",
              current != nullptr ? current : "nullptr");
        return false;
    }
    LogFunction(function);
    m_context = context;
    if (clearTimeSkew)
        m_timeSkewed = false;
    // Reset before the state change because the entered states read these fields. With
    // m_hasManifest false, a standalone activation loads the manifest stored beside the package
    // instead of relying on one from an earlier update.
    m_hasManifest = false;
    m_manifest = Manifest();
    m_stateStack->ChangeState(target, 0.0f, true);
    return true;
}

void KyGameOverridePackageLoader::Update(float dt)
{
    KY_ASSERT_GAME_THREAD();
    if (m_stateStack != nullptr)
        m_stateStack->Update(dt);
}

// True once a run has reached the end state or when there is no current state, but false in the
// idle state before the first run. It says nothing of success, as the done and error states both
// lead to the end.
bool KyGameOverridePackageLoader::IsDone() const
{
    const char* current = GetCurrentStateName();
    return current == nullptr || std::strcmp(current, kStateEnd) == 0;
}

const char* KyGameOverridePackageLoader::GetCurrentStateName() const
{
    return m_stateStack != nullptr ? m_stateStack->GetTopStateName() : nullptr;
}

// Fills in the apply state's parameters and then enters it. They must be set before the change,
// because its OnEnter reads them to build the job.
void KyGameOverridePackageLoader::BeginApplyOverridePackage(const char* nextState, int32_t packageId)
{
    auto* state = static_cast<StateApplyOverridePackage*>(m_stateStack->FindState(kStateApply));
    if (state == nullptr)
        return;
    state->m_nextState = nextState;
    state->m_packageId = packageId;
    ChangeState(kStateApply);
}

void KyGameOverridePackageLoader::ChangeState(const char* name) { m_stateStack->ChangeState(name); }

// Announces on the calling thread with the context of the current run. The states use it for step
// 1 and the job's completion for step 3; step 2 goes to the session manager directly from the
// worker.
void KyGameOverridePackageLoader::Announce(int32_t packageId, int32_t step)
{
    if (m_sessionManager != nullptr)
        m_sessionManager->ApplyOverridePackage(m_context, packageId, step);
}

void KyGameOverridePackageLoader::NotifyDownloadListeners() { m_downloadListeners.Invoke(); }

uint32_t KyGameOverridePackageLoader::GetNetworkVersion() const
{
    return m_sessionManager != nullptr ? m_sessionManager->GetNetworkVersion() : 0;
}

std::vector<uint8_t> KyGameOverridePackageLoader::CopyBody(const PlatformHttpResponse& response)
{
    // A response without a body gives an empty vector whatever size it reports.
    if (response.m_body == nullptr)
        return {};
    return std::vector<uint8_t>(response.m_body, response.m_body + response.m_bodySize);
}

// Builds the object's key and sends the request. For network version 7, the live source and
// "override_package", the key is "override_7/override_win32/override_package". Without a session
// manager the version folder is left out. A source that is neither live nor staging gives null,
// which the callers treat as a failed download.
std::unique_ptr<PlatformHttpRequest> KyGameOverridePackageLoader::SendDownload(const char* object)
{
    const char* folder = nullptr;
    if (m_source == kSourceLive)
        folder = "override_win32";
    else if (m_source == kSourceStaging)
        folder = "override_staging_win32";
    else
        return nullptr;
    std::string key;
    if (m_sessionManager != nullptr)
    {
        // The longest prefix, "override_4294967295/", has 20 characters and fits with its
        // terminator.
        char prefix[32];
        std::snprintf(prefix, sizeof(prefix), "override_%u/", m_sessionManager->GetNetworkVersion());
        key = prefix;
    }
    key += folder;
    key += "/";
    key += object;
    KyS3Settings endpoint;
    KyS3Settings::InitReadEndpoint(endpoint);
    return KyNetworkDownloader::GetInstance()->CreateAndSendDownloadS3Request(endpoint, key.c_str());
}

// Replaces the override layers with the given package and reports the id from its header. The
// caller must have verified the bytes, as only their size is checked here. The early refusals
// leave the present layers and packageId untouched.
bool KyGameOverridePackageLoader::ActivatePackage(const uint8_t* data, size_t size, int32_t& packageId)
{
    // Loads on other threads read the layers under the resource manager's
    // lock; the loader itself changes them from the game thread only.
    KY_ASSERT_GAME_THREAD();
    // Refuses by return value as well, so a call from another thread changes nothing even where
    // the assertion does not stop the program.
    if (!KyGameThread::IsCurrent())
        return false;
    KyStorageManager* storage = KyStorageManager::GetInstance();
    KyResourceManager* resources = KyResourceManager::PeekInstance();
    if (storage == nullptr || resources == nullptr || size < KyPakFormat::kHeaderSize || size > kMaxPackageSize)
        return false;
    const KyStringFixed<0> path = storage->GetFullPath(kCacheFile, kStorageLocationUserData);
    // The header is unmasked in a local copy, so the bytes handed to AddOverridePakFile remain
    // exactly those that were loaded.
    uint8_t header[KyPakFormat::kHeaderSize];
    std::memcpy(header, data, sizeof(header));
    KyResourceManager::UnmaskPakHeader(header);
    packageId = int32_t(KyPakFormat::ReadU32(header + KyPakFormat::kHeaderPackageId));
    // The old layers go first, so a failure below leaves no override package active. The id is
    // then set back to 0 so that the announcement agrees with that.
    resources->ClearOverridePakFiles();
    if (path.Length() == 0 || !resources->AddOverridePakFile(path.CStr(), data, uint32_t(size)))
    {
        packageId = 0;
        return false;
    }
    return true;
}

bool KyGameOverridePackageLoader::ParseManifest(const uint8_t* body, size_t length, Manifest& out)
{
    static constexpr const char* kFunction =
        "KyGameOverridePackageLoader::StateDownloadOverridePackageManifest::ParseManifest";
    LogFunction(kFunction);
    return ReadManifest(body, length, out, kFunction);
}

// Writes the form that ReadManifest accepts, so a manifest survives being stored and read back.
std::string KyGameOverridePackageLoader::FormatManifest(const Manifest& manifest)
{
    KyStringFixed<0> digest;
    KyStringUtils::HexEncode(manifest.m_sha256, int32_t(sizeof(manifest.m_sha256)), digest);
    // With two ten-digit numbers and the 64 hex digits of a SHA-256 digest the text has 139
    // characters, well within the buffer.
    char text[256];
    // The fields are printed as unsigned. An id kept as -1 is written as 4294967295 and reads back
    // to the same bits, whereas a minus sign would make ReadDecimalAttribute return 0.
    std::snprintf(text, sizeof(text), "<packages><package id=\"%u\" size=\"%u\" sha256=\"%s\"/></packages>",
                  uint32_t(manifest.m_id), uint32_t(manifest.m_size), digest.CStr());
    return text;
}

// Parses a downloaded or stored manifest; function names the caller in the log lines. Only the
// first package element is read.
bool KyGameOverridePackageLoader::ReadManifest(const uint8_t* body, size_t length, Manifest& out,
                                               const char* function)
{
    // Cleared at once and filled only at the end, so a false return leaves a default manifest and
    // never a half-read one.
    out = Manifest();
    if (body == nullptr && length > 0)
        return false;
    if (length > kMaxManifestSize)
    {
        KyLog(kLogError, g_logChannelDefault, function, "override package manifest is too large (%zu bytes)", length);
        return false;
    }
    // The copy supplies the terminating zero that Parse needs, since the body is a plain block of
    // bytes. An empty body gives an empty text, which the parser reports as an error.
    const std::string text(reinterpret_cast<const char*>(body), length);
    tinyxml2::XMLDocument document;
    if (document.Parse(text.c_str()) != tinyxml2::XML_SUCCESS)
        return false;
    const tinyxml2::XMLElement* packages = document.FirstChildElement("packages");
    if (packages == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, function, "failed to find section '%s' in data", "packages");
        return false;
    }
    const tinyxml2::XMLElement* package = packages->FirstChildElement("package");
    if (package == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, function, "failed to find section '%s' in data", "package");
        return false;
    }
    Manifest manifest;
    const uint32_t id = ReadDecimalAttribute(package, "id");
    const uint32_t size = ReadDecimalAttribute(package, "size");
    // Zero stands for a missing attribute, a malformed number and a literal 0 alike, so none of
    // them can be a valid id or size.
    if (id == 0 || size == 0)
    {
        KyLog(kLogError, g_logChannelDefault, function, "failed to find id and size for package");
        return false;
    }
    // Checked while the size is still unsigned, before it is stored in the signed field.
    if (size < KyPakFormat::kHeaderSize || size > kMaxPackageSize)
    {
        KyLog(kLogError, g_logChannelDefault, function, "package size %u is out of range", size);
        return false;
    }
    // The id is the package header's 32-bit word, kept in its bits.
    manifest.m_id = int32_t(id);
    manifest.m_size = int32_t(size);
    if (!ParseHexDigest(package->Attribute("sha256"), manifest.m_sha256))
    {
        KyLog(kLogError, g_logChannelDefault, function, "failed to find sha256 digest for package");
        return false;
    }
    out = manifest;
    return true;
}

// Decides whether the bytes are the package that the manifest names. The size is compared first,
// which costs little and guarantees a full header for the reads at the end; then comes the digest
// over all the bytes, then the identifier and the id.
bool KyGameOverridePackageLoader::VerifyPackage(const uint8_t* data, size_t size, const Manifest& manifest)
{
    static constexpr const char* kFunction = "KyGameOverridePackageLoader::VerifyPackage";
    // The signed field goes through uint32_t before it is widened, so a value with its top bit set
    // is not sign-extended into a huge size_t.
    if (data == nullptr || size != size_t(uint32_t(manifest.m_size)) || size > kMaxPackageSize ||
        size < KyPakFormat::kHeaderSize)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction,
              "override package size %zu does not match the manifest's %d", size, manifest.m_size);
        return false;
    }
    uint8_t digest[KyDigestUtils::kSha256Size];
    // A digest that could not be computed counts as a mismatch, so the package is refused and not
    // let through unchecked.
    if (!KyDigestUtils::Sha256(data, size, digest) || std::memcmp(digest, manifest.m_sha256, sizeof(digest)) != 0)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "override package digest does not match the manifest");
        return false;
    }
    if (std::memcmp(data, KyPakFormat::kIdentifier, 4) != 0 ||
        KyPakFormat::ReadU32(data + KyPakFormat::kHeaderPackageId) != uint32_t(manifest.m_id))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "override package is not package %d of the manifest",
              manifest.m_id);
        return false;
    }
    return true;
}

// Reads the storage endpoints from an XML file. Both are set only after the file has parsed and
// its "endpoint" element was found, so a false return leaves the earlier settings as they were.
bool KyGameOverridePackageLoader::LoadEndpointSettings(const char* path)
{
    static constexpr const char* kFunction = "KyGameOverridePackageLoader::LoadEndpointSettings";
    tinyxml2::XMLDocument document;
    if (path == nullptr || document.LoadFile(path) != tinyxml2::XML_SUCCESS)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to read %s", path != nullptr ? path : "(null)");
        return false;
    }
    const tinyxml2::XMLElement* root = document.RootElement();
    const tinyxml2::XMLElement* element = root != nullptr ? root->FirstChildElement("endpoint") : nullptr;
    if (element == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "failed to find section '%s' in %s", "endpoint", path);
        return false;
    }
    // The read endpoint serves the override packages and the remote data; the
    // upload endpoint (optional) takes metrics, surveys and feedback.
    auto read = [](const tinyxml2::XMLElement* from) {
        // Attribute returns null for an absent attribute, which must not reach the std::string
        // constructor. A missing value becomes an empty string, with no error reported.
        auto text = [from](const char* name) {
            const char* value = from->Attribute(name);
            return std::string(value != nullptr ? value : "");
        };
        KyS3Settings endpoint;
        endpoint.m_host = text("host");
        endpoint.m_bucket = text("bucket");
        endpoint.m_region = text("region");
        endpoint.m_accessKeyId = text("access_key_id");
        endpoint.m_secretAccessKey = text("secret_key");
        return endpoint;
    };
    KyS3Settings::SetReadEndpoint(read(element));
    const tinyxml2::XMLElement* upload = root->FirstChildElement("upload_endpoint");
    // Without an upload element the upload endpoint is set to default settings, which replaces one
    // left by an earlier call.
    KyS3Settings::SetUploadEndpoint(upload != nullptr ? read(upload) : KyS3Settings());
    return true;
}
