#include "platform/online/PlatformOnlineStats.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformSteamInterfaces.h"

namespace PlatformOnlineStatsStore
{
std::recursive_mutex g_statsLock;
// The states of the account the layer runs for, once received; the changes
// not yet stored.
bool g_received = false;
uint64_t g_account = 0;
std::map<std::string, bool> g_achieved;
std::map<std::string, bool> g_pending;
bool g_failStores = false;

std::mutex g_handlersLock;
std::vector<std::pair<PlatformCallResultHandler*, int32_t>> g_handlers;

// Hands a broadcast answer to the handlers registered for its number.
class Broadcaster : public PlatformCallResultHandler
{
public:
    void OnCallResult(int32_t callbackId, const void* data, uint32_t size) override
    {
        std::vector<PlatformCallResultHandler*> targets;
        {
            std::lock_guard<std::mutex> lock(g_handlersLock);
            for (const auto& entry : g_handlers)
                if (entry.second == callbackId)
                    targets.push_back(entry.first);
        }
        for (PlatformCallResultHandler* target : targets)
        {
            bool stillRegistered = false;
            {
                std::lock_guard<std::mutex> lock(g_handlersLock);
                stillRegistered = std::any_of(g_handlers.begin(), g_handlers.end(),
                                              [&](const auto& entry) { return entry.first == target; });
            }
            if (stillRegistered)
                target->OnCallResult(callbackId, data, size);
        }
    }
};
Broadcaster g_broadcaster;

void Post(int32_t callbackId, const void* data, uint32_t size)
{
    PlatformOnline::LockCallbacks();
    const uint64_t call = PlatformOnline::StartCall(callbackId, data, size);
    PlatformOnline::BindCallResult(call, &g_broadcaster);
    PlatformOnline::UnlockCallbacks();
}

bool ValidName(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return false;
    const size_t length = strnlen(name, PlatformOnlineStats::kMaxNameLength + 1);
    if (length > PlatformOnlineStats::kMaxNameLength)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (name[i] <= ' ' || name[i] == 0x7f)
            return false;
    return true;
}

std::string FilePath(uint64_t account)
{
    char name[64];
    std::snprintf(name, sizeof(name), "/stats/achievements_%" PRIu64 ".txt", account);
    return std::string(PlatformOnline::GetUserDataFolder()) + name;
}

// Reads what is valid of the file: a line is "<name> <0|1>"; the first line of
// a name wins; nothing past kMaxAchievements names.
void ReadFile(uint64_t account, std::map<std::string, bool>& out)
{
    out.clear();
    FILE* file = std::fopen(FilePath(account).c_str(), "r");
    if (file == nullptr)
        return;
    char line[256];
    uint32_t skipped = 0;
    while (std::fgets(line, sizeof(line), file) != nullptr)
    {
        const size_t length = std::strlen(line);
        if (length == 0)
            continue;
        if (line[length - 1] != '\n' && !std::feof(file))
        {
            // Longer than any valid line: skip the rest of it.
            int c = 0;
            while ((c = std::fgetc(file)) != EOF && c != '\n')
            {
            }
            ++skipped;
            continue;
        }
        char name[PlatformOnlineStats::kMaxNameLength + 2] = {};
        char state[4] = {};
        char extra[2] = {};
        const int fields = std::sscanf(line, "%128s %3s %1s", name, state, extra);
        if (fields != 2 || !ValidName(name) || (std::strcmp(state, "0") != 0 && std::strcmp(state, "1") != 0))
        {
            ++skipped;
            continue;
        }
        if (out.count(name) != 0)
            continue;
        if (out.size() >= PlatformOnlineStats::kMaxAchievements)
        {
            ++skipped;
            continue;
        }
        out[name] = state[0] == '1';
    }
    std::fclose(file);
    if (skipped != 0)
        PlatformOnline::Warn(1, "Achievement states: malformed lines in the stored file were skipped");
}

bool WriteFile(uint64_t account, const std::map<std::string, bool>& states)
{
    if (g_failStores)
        return false;
    const std::string folder = std::string(PlatformOnline::GetUserDataFolder()) + "/stats";
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
        return false;
    const std::string path = FilePath(account);
    const std::string temp = path + ".tmp";
    FILE* file = std::fopen(temp.c_str(), "w");
    if (file == nullptr)
        return false;
    bool written = true;
    for (const auto& entry : states)
        written = written && std::fprintf(file, "%s %d\n", entry.first.c_str(), entry.second ? 1 : 0) > 0;
    const bool flushed = std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    const bool closed = std::fclose(file) == 0;
    if (!(written && flushed && closed) || std::rename(temp.c_str(), path.c_str()) != 0)
    {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

bool Change(const char* name, bool achieved)
{
    if (!ValidName(name))
        return false;
    std::lock_guard<std::recursive_mutex> lock(g_statsLock);
    if (!g_received || g_account != PlatformOnline::GetLocalUserId())
        return false;
    if (g_pending.size() >= PlatformOnlineStats::kMaxAchievements && g_pending.count(name) == 0)
        return false;
    g_pending[name] = achieved;
    return true;
}
}  // namespace PlatformOnlineStatsStore


void SteamAPI_RegisterCallback(PlatformCallResultHandler* handler, int32_t callbackId)
{
    if (handler == nullptr)
        return;
    std::lock_guard<std::mutex> lock(PlatformOnlineStatsStore::g_handlersLock);
    PlatformOnlineStatsStore::g_handlers.emplace_back(handler, callbackId);
}

void SteamAPI_UnregisterCallback(PlatformCallResultHandler* handler)
{
    std::lock_guard<std::mutex> lock(PlatformOnlineStatsStore::g_handlersLock);
    PlatformOnlineStatsStore::g_handlers.erase(std::remove_if(PlatformOnlineStatsStore::g_handlers.begin(), PlatformOnlineStatsStore::g_handlers.end(),
                                    [&](const auto& entry) { return entry.first == handler; }),
                     PlatformOnlineStatsStore::g_handlers.end());
}

bool ISteamUserStats::RequestCurrentStats()
{
    if (!PlatformOnline::IsInitialised() || !PlatformOnline::IsLoggedOn())
        return false;
    UserStatsReceived_t answer;
    answer.m_steamIDUser = PlatformOnline::GetLocalUserId();
    {
        std::lock_guard<std::recursive_mutex> lock(PlatformOnlineStatsStore::g_statsLock);
        PlatformOnlineStatsStore::g_account = answer.m_steamIDUser;
        PlatformOnlineStatsStore::ReadFile(PlatformOnlineStatsStore::g_account, PlatformOnlineStatsStore::g_achieved);
        PlatformOnlineStatsStore::g_pending.clear();
        PlatformOnlineStatsStore::g_received = true;
    }
    answer.m_eResult = kPlatformResultOK;
    PlatformOnlineStatsStore::Post(kUserStatsReceivedCallbackId, &answer, sizeof(answer));
    return true;
}

bool ISteamUserStats::GetAchievement(const char* name, bool* achieved)
{
    if (achieved != nullptr)
        *achieved = false;
    if (!PlatformOnlineStatsStore::ValidName(name))
        return false;
    std::lock_guard<std::recursive_mutex> lock(PlatformOnlineStatsStore::g_statsLock);
    if (!PlatformOnlineStatsStore::g_received || PlatformOnlineStatsStore::g_account != PlatformOnline::GetLocalUserId())
        return false;
    auto found = PlatformOnlineStatsStore::g_achieved.find(name);
    if (achieved != nullptr && found != PlatformOnlineStatsStore::g_achieved.end())
        *achieved = found->second;
    return true;
}

bool ISteamUserStats::SetAchievement(const char* name) { return PlatformOnlineStatsStore::Change(name, true); }

bool ISteamUserStats::ClearAchievement(const char* name) { return PlatformOnlineStatsStore::Change(name, false); }

bool ISteamUserStats::StoreStats()
{
    std::vector<UserAchievementStored_t> unlocked;
    UserStatsStored_t stored;
    {
        std::lock_guard<std::recursive_mutex> lock(PlatformOnlineStatsStore::g_statsLock);
        if (!PlatformOnlineStatsStore::g_received || PlatformOnlineStatsStore::g_account != PlatformOnline::GetLocalUserId())
            return false;
        std::map<std::string, bool> next = PlatformOnlineStatsStore::g_achieved;
        for (const auto& change : PlatformOnlineStatsStore::g_pending)
        {
            if (next.size() >= PlatformOnlineStats::kMaxAchievements && next.count(change.first) == 0)
                continue;
            const bool was = next.count(change.first) != 0 && next[change.first];
            next[change.first] = change.second;
            if (change.second && !was)
            {
                UserAchievementStored_t one;
                std::snprintf(one.m_rgchAchievementName, sizeof(one.m_rgchAchievementName), "%s",
                              change.first.c_str());
                unlocked.push_back(one);
            }
        }
        if (PlatformOnlineStatsStore::WriteFile(PlatformOnlineStatsStore::g_account, next))
        {
            // Only what was kept is what the account has.
            PlatformOnlineStatsStore::g_achieved.swap(next);
            PlatformOnlineStatsStore::g_pending.clear();
            stored.m_eResult = kPlatformResultOK;
        }
        else
        {
            unlocked.clear();
            stored.m_eResult = kPlatformResultFail;
        }
    }
    for (const UserAchievementStored_t& one : unlocked)
        PlatformOnlineStatsStore::Post(kUserAchievementStoredCallbackId, &one, sizeof(one));
    PlatformOnlineStatsStore::Post(kUserStatsStoredCallbackId, &stored, sizeof(stored));
    return true;
}

namespace PlatformOnlineStats
{
void Reset()
{
    std::lock_guard<std::recursive_mutex> lock(PlatformOnlineStatsStore::g_statsLock);
    PlatformOnlineStatsStore::g_received = false;
    PlatformOnlineStatsStore::g_account = 0;
    PlatformOnlineStatsStore::g_achieved.clear();
    PlatformOnlineStatsStore::g_pending.clear();
    PlatformOnlineStatsStore::g_failStores = false;
}

void SetStoreFailure(bool fail)
{
    std::lock_guard<std::recursive_mutex> lock(PlatformOnlineStatsStore::g_statsLock);
    PlatformOnlineStatsStore::g_failStores = fail;
}
}  // namespace PlatformOnlineStats
