#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// A system thread that is created suspended: the thread exists (it has an id and
// can be named, prioritised and pinned) but its body only runs after Start. The
// body runs under a crash guard: an exception that escapes it is logged and ends
// the program through the crash handler.
class PlatformThread
{
public:
    typedef void (*Body)(void* argument);

    static constexpr uint32_t kMaxNameLength = 31;    // characters kept by SetName
    static constexpr uint32_t kSystemNameLength = 15; // characters the system shows

    PlatformThread();
    ~PlatformThread(); // joins a thread that still exists

    PlatformThread(const PlatformThread&) = delete;
    PlatformThread& operator=(const PlatformThread&) = delete;

    // Creates the thread with the given stack size (0 = the system default) and
    // leaves it waiting for Start. False when a thread already exists or the
    // system refuses (the fields are then reset).
    bool Create(uint32_t stackSize, Body body, void* argument);

    // Lets the body run and names the thread when a name is set. False without a thread.
    bool Start();

    // Keeps up to 31 characters; the system sees the first 15.
    void SetName(const char* name);

    // 0 lowest, 1 below normal, 3 above normal, 4 highest, anything else normal.
    // False when the system does not permit the change (the thread keeps its
    // priority; raising it usually needs privileges).
    bool SetPriority(int32_t level);

    // Restricts the thread to one processor. False for processor 32 and above,
    // for a processor the machine does not have, or when the system refuses.
    bool SetAffinity(uint32_t processor);

    // Waits for the thread to end and forgets it. A thread that was never started
    // ends without running its body. Nothing happens without a thread.
    void Join();

    bool HasThread() const { return m_hasHandle; }
    bool IsRunning() const { return m_running.load() != 0; }
    uint32_t GetThreadId() const { return m_threadId; }
    uint32_t GetStackSize() const { return m_stackSize; }
    const char* GetName() const { return m_name; }

    // The calling thread's system id.
    static uint32_t GetCurrentThreadId();
    // The number of processors this process may run on (at least 1).
    static uint32_t GetProcessorCount();
    // The system number of the index-th (from 0) processor the calling thread
    // may run on; index itself when that set cannot be read or is smaller.
    // On a machine the process has to itself the two are the same.
    static uint32_t GetAllowedProcessor(uint32_t index);

private:
    enum GateState : int32_t
    {
        kGateClosed = 0,   // created, waiting for Start
        kGateOpen = 1,     // Start: run the body
        kGateAbandon = 2,  // joined before Start: end without running the body
    };

    static void* PrivateThreadFunction(void* self);
    void RunBody();
    void ApplySystemName();

    pthread_t m_handle;
    bool m_hasHandle;              // false: there is no thread
    uint32_t m_stackSize;
    Body m_body;
    std::atomic<int32_t> m_running; // 1 while the body runs
    void* m_argument;
    uint32_t m_threadId;
    char m_name[kMaxNameLength + 1];

    // The start gate the new thread waits on, and the thread id it reports.
    std::mutex m_gateMutex;
    std::condition_variable m_gateCondition;
    int32_t m_gateState;
    bool m_idPublished;
};
