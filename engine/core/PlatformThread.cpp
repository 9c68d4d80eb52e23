#include "engine/core/PlatformThread.h"

#include <limits.h>
#include <link.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <cxxabi.h>

#include "engine/core/KyCrashHandler.h"
#include "engine/core/KyLog.h"

namespace
{
// Nice values for the five priority levels; 2 (and anything unknown) is normal.
int NiceForLevel(int32_t level)
{
    switch (level)
    {
    case 0: return 10;
    case 1: return 5;
    case 3: return -5;
    case 4: return -10;
    default: return 0;
    }
}

// The static thread-local blocks of the program and of the libraries loaded
// with it. glibc carves them out of every new thread's stack, and refuses a
// stack that cannot hold them. Measured once: they are fixed at start-up.
size_t StaticThreadLocalBytes()
{
    static const size_t bytes = [] {
        size_t total = 0;
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* data) {
                for (int i = 0; i < info->dlpi_phnum; ++i)
                {
                    const ElfW(Phdr)& header = info->dlpi_phdr[i];
                    if (header.p_type == PT_TLS)
                        *static_cast<size_t*>(data) += header.p_memsz + header.p_align;
                }
                return 0;
            },
            &total);
        return total;
    }();
    return bytes;
}

// The size to ask for so that the thread keeps the requested bytes for its
// own frames: the static thread-local blocks and a guard page come on top.
size_t StackSizeForAttributes(uint32_t requested)
{
    size_t size = requested;
    const size_t minimum = PTHREAD_STACK_MIN;
    if (size < minimum)
        size = minimum;
    const long page = sysconf(_SC_PAGESIZE);
    const size_t pageSize = page > 0 ? size_t(page) : 4096;
    size += StaticThreadLocalBytes() + pageSize;
    return (size + pageSize - 1) / pageSize * pageSize;
}
} // namespace

PlatformThread::PlatformThread()
    : m_handle(),
      m_hasHandle(false),
      m_stackSize(0),
      m_body(nullptr),
      m_running(0),
      m_argument(nullptr),
      m_threadId(0),
      m_name{},
      m_gateState(kGateClosed),
      m_idPublished(false)
{
}

PlatformThread::~PlatformThread()
{
    Join();
}

bool PlatformThread::Create(uint32_t stackSize, Body body, void* argument)
{
    if (m_hasHandle || body == nullptr)
        return false;

    m_stackSize = stackSize;
    m_body = body;
    m_argument = argument;
    m_threadId = 0;
    m_gateState = kGateClosed;
    m_idPublished = false;

    pthread_attr_t attributes;
    bool created = false;
    if (pthread_attr_init(&attributes) == 0)
    {
        bool ready = true;
        if (stackSize != 0)
            ready = pthread_attr_setstacksize(&attributes, StackSizeForAttributes(stackSize)) == 0;
        if (ready)
            created = pthread_create(&m_handle, &attributes, &PlatformThread::PrivateThreadFunction, this) == 0;
        pthread_attr_destroy(&attributes);
    }

    if (!created)
    {
        m_handle = pthread_t();
        m_stackSize = 0;
        m_body = nullptr;
        m_argument = nullptr;
        return false;
    }
    m_hasHandle = true;

    // The new thread reports its id before it waits at the gate, so that the
    // id is known (and priority can be set) while the thread is suspended.
    std::unique_lock<std::mutex> lock(m_gateMutex);
    m_gateCondition.wait(lock, [this] { return m_idPublished; });
    return true;
}

bool PlatformThread::Start()
{
    if (!m_hasHandle)
        return false;

    // Named before the body runs so that it can already be told apart.
    if (m_name[0] != '\0')
        ApplySystemName();

    {
        std::lock_guard<std::mutex> lock(m_gateMutex);
        if (m_gateState == kGateClosed)
            m_gateState = kGateOpen;
    }
    m_gateCondition.notify_all();
    return true;
}

void PlatformThread::SetName(const char* name)
{
    if (name == nullptr)
        name = "";
    std::strncpy(m_name, name, kMaxNameLength);
    m_name[kMaxNameLength] = '\0';

    if (m_hasHandle)
        ApplySystemName();
}

void PlatformThread::ApplySystemName()
{
    char systemName[kSystemNameLength + 1];
    std::strncpy(systemName, m_name, kSystemNameLength);
    systemName[kSystemNameLength] = '\0';
    pthread_setname_np(m_handle, systemName);
}

bool PlatformThread::SetPriority(int32_t level)
{
    if (!m_hasHandle)
        return false;
    // Linux keeps a nice value per thread, addressed by the thread id. Refusals
    // (raising priority without the privilege) leave the thread as it is.
    return setpriority(PRIO_PROCESS, id_t(m_threadId), NiceForLevel(level)) == 0;
}

bool PlatformThread::SetAffinity(uint32_t processor)
{
    if (!m_hasHandle || processor >= 32)
        return false;
    const long processors = sysconf(_SC_NPROCESSORS_CONF);
    if (processors > 0 && long(processor) >= processors)
        return false;

    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(processor, &set);
    return pthread_setaffinity_np(m_handle, sizeof(set), &set) == 0;
}

void PlatformThread::Join()
{
    if (!m_hasHandle)
        return;
    // A thread cannot wait for itself to end.
    if (pthread_equal(m_handle, pthread_self()))
        return;

    {
        std::lock_guard<std::mutex> lock(m_gateMutex);
        if (m_gateState == kGateClosed)
            m_gateState = kGateAbandon;
    }
    m_gateCondition.notify_all();

    pthread_join(m_handle, nullptr);
    m_handle = pthread_t();
    m_hasHandle = false;
    m_stackSize = 0;
    m_body = nullptr;
    m_argument = nullptr;
}

void* PlatformThread::PrivateThreadFunction(void* self)
{
    PlatformThread* thread = static_cast<PlatformThread*>(self);

    int32_t state;
    {
        std::unique_lock<std::mutex> lock(thread->m_gateMutex);
        thread->m_threadId = GetCurrentThreadId();
        thread->m_idPublished = true;
        thread->m_gateCondition.notify_all();
        thread->m_gateCondition.wait(lock, [thread] { return thread->m_gateState != kGateClosed; });
        state = thread->m_gateState;
    }

    if (state == kGateOpen)
        thread->RunBody();
    return nullptr;
}

void PlatformThread::RunBody()
{
    m_running.store(1);
    if (KyCrashHandler::IsDebuggerPresent())
    {
        // Let the debugger see the exception where it is thrown.
        m_body(m_argument);
    }
    else
    {
        try
        {
            KyCrashHandler::InstallForCurrentThread();
            m_body(m_argument);
        }
        catch (abi::__forced_unwind&)
        {
            throw; // thread cancellation must unwind through
        }
        catch (...)
        {
            KyLog(kLogError, g_logChannelDefault, "PlatformThread::PrivateThreadFunction",
                  "An exception occurred in a secondary thread");
            KyCrashHandler::ShowCrashMessageAndExit();
        }
    }
    m_running.store(0);
}

uint32_t PlatformThread::GetCurrentThreadId()
{
    return static_cast<uint32_t>(syscall(SYS_gettid));
}

uint32_t PlatformThread::GetAllowedProcessor(uint32_t index)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return index;
    uint32_t seen = 0;
    for (uint32_t processor = 0; processor < CPU_SETSIZE; ++processor)
    {
        if (CPU_ISSET(processor, &set) && seen++ == index)
            return processor;
    }
    return index;
}

uint32_t PlatformThread::GetProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
    {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return uint32_t(count);
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? uint32_t(online) : 1u;
}
