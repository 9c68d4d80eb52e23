#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/KyCriticalSection.h"
#include "engine/resource/KyAsyncResourceCreator.h"

// Makes the background job that runs one text through the platform's text
// filter; the game side registers it (the filter belongs to the online
// services). The job calls completion on the game thread, unless it was asked
// to cancel.
class IKyStringFilterJobs
{
public:
    using Completion = void (*)(void* object, int32_t handle, bool failed, const char* text, int64_t context);
    virtual ~IKyStringFilterJobs() = default;
    // kind: 0 a name, 1 chat, 2 game content.
    virtual KyAsyncResourceCreator::ResourceCreator* CreateJob(int32_t handle, int32_t kind, uint64_t sourceId,
                                                               const char* text, Completion completion,
                                                               void* object) = 0;
};

// Checks user-entered strings (labels, chat lines) asynchronously: a request
// gets its handle at once (from 1, never reused), the next Update queues its
// filtering job, and the requester's callback receives the handle, a result
// (0 filtered, 1 failed, 2 cancelled) and the text on the game thread.
// Callbacks run after the validator has finished with its entries, so a
// callback may request or cancel.
class KyStringValidator
{
public:
    enum Result : int32_t
    {
        kResultSuccess = 0,
        kResultFailed = 1,
        kResultCancelled = 2,
    };
    using Callback = void (*)(void* target, uint32_t handle, int32_t result, const char* text, int64_t context);

    KyStringValidator();
    ~KyStringValidator();
    KyStringValidator(const KyStringValidator&) = delete;
    KyStringValidator& operator=(const KyStringValidator&) = delete;

    void SetFilterJobs(IKyStringFilterJobs* jobs) { m_jobs = jobs; }
    uint32_t RequestValidate(int32_t kind, uint64_t sourceId, const char* text, void* target, Callback method,
                             int64_t context);
    // Calls back at once with result 2; false when no entry has the handle.
    bool Cancel(uint32_t handle);
    bool CancelAllFor(void* target, Callback method);
    // Every frame: queues the pending requests (nothing while paused).
    void Update();
    void OnComplete(uint32_t handle, int32_t result, const char* text);
    // Waits for the requests in flight; while paused, the requests that were
    // never submitted are cancelled instead of waited for.
    void Shutdown();

    void SetPaused(bool paused) { m_paused = paused ? 1 : 0; }
    bool IsPaused() const { return m_paused != 0; }
    size_t GetEntryCount() const;

private:
    enum State : int32_t
    {
        kStatePending = 0,
        kStateSubmitted = 1,
        kStateNotSubmitted = 2,
        kStateCompleted = 3,
        kStateCancelled = -1,
    };
    struct Entry
    {
        int32_t m_state = kStatePending;
        uint32_t m_handle = 0;
        int32_t m_kind = 0;
        uint64_t m_sourceId = 0;
        std::string m_text;
        void* m_target = nullptr;
        Callback m_method = nullptr;
        int64_t m_context = 0;
        KyAsyncResourceCreator::ResourceCreator* m_operation = nullptr;
    };
    // A callback to make once the entries are no longer being walked.
    struct Call
    {
        void* m_target;
        Callback m_method;
        uint32_t m_handle;
        int32_t m_result;
        std::string m_text;
        int64_t m_context;
    };

    static void JobCompleted(void* self, int32_t handle, bool failed, const char* text, int64_t context);
    // Under the lock: the entry's cancel call, its running job asked to stop.
    Call CancelEntry(Entry& entry);
    static void MakeCalls(std::vector<Call>& calls);

    mutable KyCriticalSection m_lock;
    std::vector<Entry> m_entries;
    int32_t m_paused = 0;
    uint32_t m_nextHandle = 1;
    IKyStringFilterJobs* m_jobs = nullptr;
};
