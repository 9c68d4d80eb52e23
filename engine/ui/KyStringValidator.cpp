/*
 * Keeps a list of texts waiting to be filtered and turns each entry into a background job and, in
 * the end, a callback. A request only appends an entry; Update later creates and queues its job,
 * and the job reports through JobCompleted to OnComplete, which finds the entry by handle. The
 * list is guarded by one lock. Methods that answer requesters collect Call copies under that lock
 * and make the calls after releasing it. Shutdown runs the same path in a loop until the list is
 * empty.
 */
#include "engine/ui/KyStringValidator.h"

#include <chrono>
#include <thread>

#include "engine/core/KyLog.h"

KyStringValidator::KyStringValidator() = default;

KyStringValidator::~KyStringValidator()
{
    // Jobs still running must not call back into a validator that is gone.
    KyScopedLock lock(m_lock);
    // Only entries whose job was queued hold an operation. No callback is made here for the
    // entries left, so a requester that needs its result depends on Shutdown having run first.
    for (Entry& entry : m_entries)
        if (entry.m_operation != nullptr)
            entry.m_operation->RequestCancel();
}

uint32_t KyStringValidator::RequestValidate(int32_t kind, uint64_t sourceId, const char* text, void* target,
                                            Callback method, int64_t context)
{
    KyScopedLock lock(m_lock);
    Entry entry;
    entry.m_handle = m_nextHandle++;
    entry.m_kind = kind;
    entry.m_sourceId = sourceId;
    // The entry keeps its own copy, so the caller's buffer may go once this returns; a null text
    // is stored as an empty one.
    entry.m_text = text != nullptr ? text : "";
    entry.m_target = target;
    entry.m_method = method;
    entry.m_context = context;
    m_entries.push_back(std::move(entry));
    return m_entries.back().m_handle;
}

// Leaves the entry in the list: the caller erases it afterwards, still under the same lock. The
// returned Call holds a copy of the text, so it outlives the entry.
KyStringValidator::Call KyStringValidator::CancelEntry(Entry& entry)
{
    if (entry.m_operation != nullptr)
        entry.m_operation->RequestCancel();
    entry.m_operation = nullptr;
    entry.m_state = kStateCancelled;
    return {entry.m_target, entry.m_method, entry.m_handle, kResultCancelled, entry.m_text, entry.m_context};
}

// Must be called without the lock held. It touches only the copies, so a callback that adds or
// removes entries cannot disturb this walk. The text pointer a callback receives belongs to the
// Call and dies with the vector.
void KyStringValidator::MakeCalls(std::vector<Call>& calls)
{
    for (Call& call : calls)
        if (call.m_method != nullptr)
            call.m_method(call.m_target, call.m_handle, call.m_result, call.m_text.c_str(), call.m_context);
}

bool KyStringValidator::Cancel(uint32_t handle)
{
    std::vector<Call> calls;
    {
        KyScopedLock lock(m_lock);
        for (size_t i = 0; i < m_entries.size(); ++i)
        {
            if (m_entries[i].m_handle != handle)
                continue;
            calls.push_back(CancelEntry(m_entries[i]));
            m_entries.erase(m_entries.begin() + i);
            break;
        }
    }
    MakeCalls(calls);
    return !calls.empty();
}

// Both target and method must match, so one object's requests with another callback stay. The
// answer is true even when nothing matched, unlike Cancel.
bool KyStringValidator::CancelAllFor(void* target, Callback method)
{
    std::vector<Call> calls;
    {
        KyScopedLock lock(m_lock);
        for (size_t i = 0; i < m_entries.size();)
        {
            if (m_entries[i].m_target == target && m_entries[i].m_method == method)
            {
                // No step forward after an erase: with entries A, B, C and B removed at index 1, C
                // moves to index 1 and is looked at next.
                calls.push_back(CancelEntry(m_entries[i]));
                m_entries.erase(m_entries.begin() + i);
            }
            else
            {
                ++i;
            }
        }
    }
    MakeCalls(calls);
    return true;
}

void KyStringValidator::Update()
{
    std::vector<Call> calls;
    {
        KyScopedLock lock(m_lock);
        KyAsyncResourceCreator* creator = KyAsyncResourceCreator::PeekInstance();
        // Pending entries stay as they are and are tried again by the next Update.
        if (m_paused != 0 || creator == nullptr)
            return;
        for (Entry& entry : m_entries)
        {
            if (entry.m_state != kStatePending)
                continue;
            // The handle travels through the job as a signed number and JobCompleted casts it
            // back, so 2147483648 goes out negative and returns unchanged. Without registered
            // filter jobs the job is null and the request fails in this same Update.
            KyAsyncResourceCreator::ResourceCreator* job =
                m_jobs != nullptr ? m_jobs->CreateJob(int32_t(entry.m_handle), entry.m_kind, entry.m_sourceId,
                                                      entry.m_text.c_str(), &JobCompleted, this)
                                  : nullptr;
            entry.m_operation = job;
            entry.m_state = kStateSubmitted;
            // The creator destroys a job it does not take.
            if (job == nullptr || !creator->QueueTask(creator->GetDefaultQueue(), job, "StringValidation"))
            {
                // The pointer is dropped because the job no longer exists; a later cancel would
                // otherwise reach through it.
                entry.m_operation = nullptr;
                entry.m_state = kStateNotSubmitted;
                calls.push_back({entry.m_target, entry.m_method, entry.m_handle, kResultFailed, entry.m_text,
                                 entry.m_context});
            }
        }
        // Erasing waits for a second pass because it would invalidate the iterators of the loop
        // above. Submitted entries stay until OnComplete or a cancel removes them.
        for (size_t i = 0; i < m_entries.size();)
        {
            const int32_t state = m_entries[i].m_state;
            if (state == kStateNotSubmitted || state == kStateCompleted || state == kStateCancelled)
                m_entries.erase(m_entries.begin() + i);
            else
                ++i;
        }
    }
    MakeCalls(calls);
}

void KyStringValidator::JobCompleted(void* self, int32_t handle, bool failed, const char* text, int64_t)
{
    static_cast<KyStringValidator*>(self)->OnComplete(uint32_t(handle), failed ? kResultFailed : kResultSuccess,
                                                      text);
}

void KyStringValidator::OnComplete(uint32_t handle, int32_t result, const char* text)
{
    std::vector<Call> calls;
    {
        KyScopedLock lock(m_lock);
        for (size_t i = 0; i < m_entries.size(); ++i)
        {
            Entry& entry = m_entries[i];
            if (entry.m_handle != handle)
                continue;
            calls.push_back({entry.m_target, entry.m_method, handle, result, text != nullptr ? text : "",
                             entry.m_context});
            // The job is done: the entry goes at once, so that no later
            // completion or cancel for the handle reaches its callback again.
            m_entries.erase(m_entries.begin() + i);
            break;
        }
    }
    // A completion whose entry was already cancelled ends here: its requester has had result 2 and
    // gets no second call.
    if (calls.empty())
    {
        KyLog(kLogError, g_logChannelDefault, "KyStringValidator::OnComplete",
              "Failed to find string validation entry with handle %u", handle);
        return;
    }
    MakeCalls(calls);
}

size_t KyStringValidator::GetEntryCount() const
{
    KyScopedLock lock(m_lock);
    return m_entries.size();
}

// Blocks the calling thread. Callbacks made during a pass may add new requests; the next pass
// picks them up, since the loop ends only on an empty list or a missing creator.
void KyStringValidator::Shutdown()
{
    for (;;)
    {
        std::vector<Call> calls;
        {
            KyScopedLock lock(m_lock);
            if (m_entries.empty())
                break;
            if (m_paused != 0)
            {
                // Nothing is submitted while paused: the requests that wait
                // would wait for ever, so they are cancelled.
                for (size_t i = 0; i < m_entries.size();)
                {
                    if (m_entries[i].m_state == kStatePending)
                    {
                        calls.push_back(CancelEntry(m_entries[i]));
                        m_entries.erase(m_entries.begin() + i);
                    }
                    else
                    {
                        ++i;
                    }
                }
            }
        }
        MakeCalls(calls);
        // Submits what is pending, or returns at once while paused, when only jobs already queued
        // are left to wait for.
        Update();
        KyAsyncResourceCreator* creator = KyAsyncResourceCreator::PeekInstance();
        if (creator == nullptr)
        {
            // Without the creator no job can finish: what is left is cancelled.
            std::vector<Call> left;
            {
                KyScopedLock lock(m_lock);
                for (Entry& entry : m_entries)
                    left.push_back(CancelEntry(entry));
                m_entries.clear();
            }
            MakeCalls(left);
            break;
        }
        // The creator is driven from here, as the caller is held in this loop. The sleep is
        // skipped once nothing is left, so the last pass ends without delay.
        creator->Update();
        if (GetEntryCount() != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    KyScopedLock lock(m_lock);
    m_entries.clear();
}
