/*
 * Registers the named channels, filters messages and hands the admitted ones to the listeners. A
 * call to KyLog first offers warnings and errors to the installed filter, then goes to the
 * manager's PrintV, which tests atomic masks without a lock and only then formats the text and
 * calls the listeners under the lock. Listeners can use FormatLine to build the full output line.
 * With no listener registered the listener mask is 0, so nothing passes except errors when errors
 * of every channel are on.
 */
#include "engine/core/KyLog.h"

#include "engine/core/KyConsoleLogger.h"
#include "engine/core/KyLogManager.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>

#include "engine/core/KyUtilTime.h"

namespace
{
constexpr int32_t kMaxChannels = 64;
constexpr uint64_t kAllChannels = ~uint64_t(0);

// Channel name hashes in registration order; a hash's index is its channel id.
// Function-local so that channels constructed during static initialisation in
// any translation unit find it ready.
struct ChannelRegistry
{
    uint32_t hashes[kMaxChannels];
    int32_t count;
};

ChannelRegistry& GetChannelRegistry()
{
    static ChannelRegistry s_registry = {};
    return s_registry;
}

// A polynomial hash with factor 131: "AB" gives 65 * 131 + 66 = 8581. The cast through signed char
// makes bytes above 127 hash alike whether the platform's plain char is signed or not.
uint32_t HashChannelName(const char* name)
{
    uint32_t hash = 0;
    for (const char* c = name; *c != '\0'; ++c)
        hash = hash * 131u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c)));
    return hash;
}

int32_t RegisterChannel(const char* name)
{
    // An id is the bit position in every mask, so a registered entry is never moved or removed.
    // Looking for the hash first is what makes two channels of one name share a bit.
    ChannelRegistry& registry = GetChannelRegistry();
    const uint32_t hash = HashChannelName(name);
    for (int32_t i = 0; i < registry.count; ++i)
    {
        if (registry.hashes[i] == hash)
            return i;
    }
    if (registry.count >= kMaxChannels)
        return kMaxChannels;  // full: an id that no mask admits
    registry.hashes[registry.count] = hash;
    return registry.count++;
}

bool IsValidLevel(int32_t level) { return level >= 0 && level < KyLogManager::kNumLevels; }

const char* LevelWord(int32_t level)
{
    switch (level)
    {
    case kLogStatus: return "STATUS: ";
    case kLogWarning: return "WARNING: ";
    case kLogError: return "*ERROR*: ";
    case kLogDebug: return "DEBUG: ";
    default: return "";
    }
}

// The capacity the manager reserves at construction for its shared message buffer.
constexpr int32_t kReservedChars = 1024;
}

// The program's channels. Defined together, in this order, so that their ids
// are 0 to 12.
KyLogChannel g_logChannelAudio("Audio");
KyLogChannel g_logChannelDefault("Default");
KyLogChannel g_logChannelFile("File");
KyLogChannel g_logChannelFlashParser("Flash Parser");
KyLogChannel g_logChannelFlashScript("Flash Script");
KyLogChannel g_logChannelFlashTrace("Flash Trace");
KyLogChannel g_logChannelInput("Input");
KyLogChannel g_logChannelMemory("Memory");
KyLogChannel g_logChannelNetwork("Network");
KyLogChannel g_logChannelProfiler("Profiler");
KyLogChannel g_logChannelRendering("Rendering");
KyLogChannel g_logChannelStartup("Startup");
KyLogChannel g_logChannelSystem("System");

KyLogChannel::KyLogChannel(const char* name) : m_id(RegisterChannel(name ? name : "")), m_name(name) {}

// ---------------------------------------------------------------------------

struct KyLogManager::Impl
{
    struct LevelRecord
    {
        std::atomic<uint64_t> mask;
        std::atomic<bool> enabled;
    };

    // Ordered by listener address, which PrintV relies on to continue its walk after a listener
    // has changed the map. The listeners are not owned.
    std::map<KyLogListener*, uint64_t> m_listeners;
    // The union of the listeners' masks, read without the lock so that a message
    // no listener takes costs no formatting and no lock.
    std::atomic<uint64_t> m_listenerMask{0};
    std::atomic<uint64_t> m_channelMask{kAllChannels};
    std::atomic<bool> m_errorsOfEveryChannel{false};
    LevelRecord m_levels[kNumLevels];
};

KyLogManager::KyLogManager() : m_impl(new Impl()), m_dispatchDepth(0)
{
    // Every mask starts fully open, so what gets through at first is decided by the masks the
    // listeners register with.
    m_buffer.Reserve(kReservedChars);
    for (Impl::LevelRecord& record : m_impl->m_levels)
    {
        record.mask.store(kAllChannels);
        record.enabled.store(true);
    }
}

KyLogManager::~KyLogManager()
{
    {
        // The inner scope releases the lock before the body ends, because m_lock itself is
        // destroyed right after it.
        KyScopedLock lock(m_lock);
        m_impl->m_listeners.clear();  // listeners belong to their owners
        m_impl->m_listenerMask.store(0);
    }
    delete m_impl;
    m_impl = nullptr;
}

void KyLogManager::Print(int32_t level, const KyLogChannel& channel, const char* prefix, const char* function,
                         const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintV(level, channel, prefix, function, format, args);
    va_end(args);
}

void KyLogManager::PrintV(int32_t level, const KyLogChannel& channel, const char* prefix, const char* function,
                          const char* format, va_list args)
{
    // Filter before any formatting work. Levels outside 0-3 have no record and
    // are dropped.
    if (!IsValidLevel(level) || format == nullptr)
        return;
    const Impl::LevelRecord& record = m_impl->m_levels[level];
    if (!record.enabled.load(std::memory_order_relaxed))
        return;
    // A channel whose id is outside 0 to 63 has the bit 0 and therefore fails each of the mask
    // tests below.
    const uint64_t bit = channel.Bit();
    // A disabled level has already returned above, so this mode overrides the masks but not
    // SetLevelEnabled(kLogError, false).
    const bool everyListener = level == kLogError && m_impl->m_errorsOfEveryChannel.load(std::memory_order_relaxed);
    if (!everyListener && ((m_impl->m_channelMask.load(std::memory_order_relaxed) & bit) == 0 ||
                           (record.mask.load(std::memory_order_relaxed) & bit) == 0 ||
                           (m_impl->m_listenerMask.load(std::memory_order_relaxed) & bit) == 0))
        return;

    va_list measureArgs;
    // Formatting consumes a va_list, and args is still needed for FormatV below, so the trial run
    // works on a copy. It writes nothing and only finds out whether the format can be rendered; a
    // negative result drops the message.
    va_copy(measureArgs, args);
    const int length = vsnprintf(nullptr, 0, format, measureArgs);
    va_end(measureArgs);
    if (length < 0)
        return;

    KyScopedLock lock(m_lock);
    // A listener that logs while it handles a message (a nested call on this
    // thread) must not overwrite the text the outer listeners are still reading.
    KyStringFixed<0> nestedBuffer;
    // The depth is read under the lock. A nested call gets here only because the thread can enter
    // the lock it already holds, so m_lock has to stay re-entrant.
    KyStringFixed<0>& buffer = m_dispatchDepth == 0 ? m_buffer : nestedBuffer;
    buffer.FormatV(format, args);

    ++m_dispatchDepth;
    // Walked by key so that a listener may add or remove listeners meanwhile.
    auto it = m_impl->m_listeners.begin();
    while (it != m_impl->m_listeners.end())
    {
        // The key is copied out because the callback may remove its own entry, which would
        // invalidate the iterator.
        KyLogListener* listener = it->first;
        if (everyListener || (it->second & bit) != 0)
            listener->OnLogMessage(level, channel, prefix, function, buffer.CStr());
        // Finds the next higher address, even if the listener just called is gone. A listener
        // added during the walk still receives this message if its address is higher, and misses
        // it if lower.
        it = m_impl->m_listeners.upper_bound(listener);
    }
    --m_dispatchDepth;
}

void KyLogManager::AddListener(KyLogListener* listener, uint64_t mask)
{
    if (listener == nullptr)
        return;
    KyScopedLock lock(m_lock);
    m_impl->m_listeners.emplace(listener, mask);  // keeps an existing entry's mask
    UpdateListenerMask();
}

void KyLogManager::RemoveListener(KyLogListener* listener)
{
    KyScopedLock lock(m_lock);
    if (m_impl->m_listeners.erase(listener) != 0)
        UpdateListenerMask();
}

// Rebuilt from scratch, since a bit of a removed listener may still be wanted by another one. Call
// it with m_lock held.
void KyLogManager::UpdateListenerMask()
{
    uint64_t mask = 0;
    for (const auto& entry : m_impl->m_listeners)
        mask |= entry.second;
    m_impl->m_listenerMask.store(mask);
}

uint64_t KyLogManager::GetChannelMask() const { return m_impl->m_channelMask.load(); }

void KyLogManager::SetChannelMask(uint64_t mask) { m_impl->m_channelMask.store(mask); }

// An atomic OR, so two threads enabling different channels at once do not lose each other's bit.
void KyLogManager::EnableChannel(const KyLogChannel& channel) { m_impl->m_channelMask.fetch_or(channel.Bit()); }

void KyLogManager::SetErrorsOfEveryChannel(bool on) { m_impl->m_errorsOfEveryChannel.store(on); }

bool KyLogManager::GetErrorsOfEveryChannel() const { return m_impl->m_errorsOfEveryChannel.load(); }

void KyLogManager::SetLevelEnabled(int32_t level, bool enabled)
{
    if (IsValidLevel(level))
        m_impl->m_levels[level].enabled.store(enabled);
}

void KyLogManager::SetLevelMask(int32_t level, uint64_t mask)
{
    if (IsValidLevel(level))
        m_impl->m_levels[level].mask.store(mask);
}

bool KyLogManager::IsLevelEnabled(int32_t level) const
{
    return IsValidLevel(level) && m_impl->m_levels[level].enabled.load();
}

uint64_t KyLogManager::GetLevelMask(int32_t level) const
{
    return IsValidLevel(level) ? m_impl->m_levels[level].mask.load() : 0;
}

namespace
{
std::atomic<KyLogCausedFilter> g_logCausedFilter{nullptr};
}

// The release store pairs with the acquire load in KyLog, so whatever was set up before the filter
// was installed is visible to the thread that calls it. Null removes the filter.
void KySetLogCausedFilter(KyLogCausedFilter filter) { g_logCausedFilter.store(filter, std::memory_order_release); }

void KyLog(int32_t level, const KyLogChannel& channel, const char* function, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const KyLogCausedFilter filter = g_logCausedFilter.load(std::memory_order_acquire);
    // The filter runs before the manager's level and mask tests, so it is also offered lines that
    // no listener would take.
    if (filter != nullptr && (level == kLogWarning || level == kLogError))
    {
        va_list offered;
        // The filter may consume its argument list, and PrintV needs an untouched one when the
        // filter declines the line.
        va_copy(offered, args);
        const bool taken = filter(level, channel, function, format, offered);
        va_end(offered);
        if (taken)
        {
            va_end(args);
            return;
        }
    }
    KySingleton<KyLogManager>::GetInstance()->PrintV(level, channel, nullptr, function, format, args);
    va_end(args);
}

// ---------------------------------------------------------------------------

namespace KyLogUtils
{
void FormatLine(int32_t level, const KyLogChannel& channel, const char* prefix, const char* function,
                const char* text, KyStringFixed<0>& out)
{
    // The time first: when it cannot be formatted, the failure is itself logged,
    // possibly through the listener that owns out.
    KyStringFixed<64> time;
    KyUtilTime::GetCurrentLocalDateTimeString(time);

    // out is replaced, not appended to, so a listener can reuse one buffer for each line.
    out.Clear();
    if (prefix != nullptr)
    {
        out.Append(prefix);
        out.Append(": ", 2);
    }

    out.AppendString(time);
    out.AppendChar(' ');

    if (!channel.m_name.IsEmpty())
    {
        out.AppendChar('[');
        out.AppendString(channel.m_name);
        out.Append("] ", 2);
    }

    char tid[32];
    const int tidLength = snprintf(tid, sizeof(tid), "[tid: %u] ", static_cast<unsigned>(gettid()));
    if (tidLength > 0)
        out.Append(tid, tidLength);

    out.Append(LevelWord(level));

    if (function != nullptr)
    {
        out.Append(function);
        out.AppendChar(' ');
    }

    out.Append(text);

    // The length test comes first because an empty string has no last character to look at.
    if (out.Length() == 0 || out.CStr()[out.Length() - 1] != '\n')
        out.AppendChar('\n');
}

void SetConsoleLoggerRegistered(bool registered, uint64_t mask)
{
    KyLogManager* manager = KySingleton<KyLogManager>::GetInstance();
    // The same shared logger is used both ways, so removing finds the entry that was added.
    // Registering it again while it is registered keeps the earlier mask.
    KyConsoleLogger& logger = KyConsoleLogger::GetShared();
    if (registered)
        manager->AddListener(&logger, mask);
    else
        manager->RemoveListener(&logger);
}
}
