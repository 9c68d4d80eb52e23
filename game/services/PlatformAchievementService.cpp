/*
 * Keeps the current user's achievement states in memory, keyed by a hash of the achievement name,
 * and moves changes to one of two back ends. In Steam mode a change is sent at once, but the state
 * in memory follows only when a store callback leads to a refresh. In local mode the state in
 * memory changes first, and a queued job then writes the whole map to an encrypted XML file in
 * cloud storage and hands back the resulting map. The names must be set before a user is loaded,
 * because the map for a new user is seeded from them.
 */
#include "game/services/PlatformAchievementService.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyStringUtils.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/resource/storage/KyStorageManager.h"
#include "game/online/KyGameUser.h"
#include "game/online/PlatformUser.h"
#include "platform/online/PlatformOnlineStats.h"
#include "platform/online/PlatformSteamInterfaces.h"

namespace PlatformAchievementServiceDetail
{
// A completion of a local job: (user id, success, the job's states).
using Completion = void (PlatformAchievementService::*)(uint64_t, bool, const PlatformAchievementStateMap&);

// A true return does not mean that data was read: a file that does not exist also comes back
// through the status in loaded, so callers check m_status before they touch m_data.
bool LoadAchievementFile(KyStorageManager* storage, KyGameUserBase* user, KyStorageLoadResult& loaded)
{
    KyStorageLoadOptions options;
    options.m_text = 1;
    // Matches the flag SaveAchievementFile sets when it writes; change the two together.
    options.m_encrypted = 1;
    return storage->LoadBlocking(user, PlatformAchievementService::kFileName, kStorageLocationCloud, &options, &loaded);
}

// Base of the two jobs: the user, the states and where the answer goes.
class LocalJob : public KyAsyncResourceCreator::ResourceCreator
{
public:
    // The job shares ownership of a cell holding the service pointer, not of the service itself.
    // The service's destructor empties that cell, so a job that outlives the service still has
    // something valid to look at.
    LocalJob(KyGameUserBase* user, uint64_t id, std::shared_ptr<PlatformAchievementService*> target,
             Completion completion)
        : m_user(user), m_id(id), m_target(std::move(target)), m_completion(completion)
    {
    }
    void OnCreated(const char*) override
    {
        // Null once the service has been destroyed; the job's answer is then dropped.
        PlatformAchievementService* service = m_target ? *m_target : nullptr;
        // Only result 2 is reported as success, so a job that never got past 0 or 1 counts as
        // failed.
        if (service != nullptr && m_completion != nullptr)
            (service->*m_completion)(m_id, m_result == 2, m_states);
    }

    // Marks the job running and finds the storage; without it the job has
    // failed and Run is not called.
    void Create(const char*) override
    {
        KyStorageManager* storage = KyStorageManager::GetInstance();
        m_result = storage != nullptr ? 1 : 3;
        if (storage != nullptr)
            Run(storage);
    }
    // The job's work with the storage; it sets m_result.
    virtual void Run(KyStorageManager* storage) = 0;

    // 0 before Create, 1 while running, 2 when done, 3 when failed. Run has to leave 2 or 3 on
    // every path.
    int32_t m_result = 0;
    // Not owned. Run passes it to the storage, so it must stay valid until the job has run.
    KyGameUserBase* m_user;
    uint64_t m_id;
    PlatformAchievementStateMap m_states;
    std::shared_ptr<PlatformAchievementService*> m_target;
    Completion m_completion;
};

// Reads the achievements file into m_states, and creates it when the user has none yet.
class GetAchievementsOperation : public LocalJob
{
public:
    using LocalJob::LocalJob;
    void Run(KyStorageManager* storage) override
    {
        KyStorageLoadResult loaded;
        if (!LoadAchievementFile(storage, m_user, loaded))
        {
            m_result = 3;
            return;
        }
        // A missing file is the normal first run, not an error: every known name starts as locked
        // and the file is written straight away. The job succeeds only if that write does.
        if (loaded.m_status == kStorageStatusNotFound)
        {
            m_states.clear();
            for (const KyStringFixed<64>& name : m_names)
                m_states[KyHash::Compute(name.CStr())] = PlatformAchievementService::kStateLocked;
            m_result = PlatformAchievementLocalModeOperation::SaveAchievementFile(storage, m_user, m_states) ? 2 : 3;
            storage->FreeLoadResult(&loaded);
            return;
        }
        // The size is signed, so a negative one is raised to 0 first; cast directly, -1 would
        // become a huge length. FromXML copies the text it needs, which lets the buffer be freed
        // right after.
        const bool parsed = loaded.m_status == kStorageStatusDone && loaded.m_data != nullptr &&
                            KySerialize::FromXML(reinterpret_cast<const char*>(loaded.m_data),
                                                 size_t(std::max(loaded.m_size, 0)), m_states);
        storage->FreeLoadResult(&loaded);
        m_result = parsed ? 2 : 3;
    }

    // The job's own copy of the names, needed only to fill a new file.
    std::vector<KyStringFixed<64>> m_names;
};

// Saves a snapshot of the states taken when the job was queued. If the save fails, it tries to
// answer with the file's contents instead.
class WriteAchievementsOperation : public LocalJob
{
public:
    using LocalJob::LocalJob;
    void Run(KyStorageManager* storage) override
    {
        if (PlatformAchievementLocalModeOperation::SaveAchievementFile(storage, m_user, m_states))
        {
            m_result = 2;
            return;
        }
        // The states go back to what the file holds, so that nothing reads
        // as unlocked that was not kept.
        KyStorageLoadResult loaded;
        // Parsed into a separate map because FromXML clears its output first and can fail halfway;
        // m_states is replaced only after a complete parse.
        PlatformAchievementStateMap fromFile;
        if (LoadAchievementFile(storage, m_user, loaded) && loaded.m_status == kStorageStatusDone &&
            loaded.m_data != nullptr &&
            KySerialize::FromXML(reinterpret_cast<const char*>(loaded.m_data), size_t(std::max(loaded.m_size, 0)),
                                 fromFile))
        {
            storage->FreeLoadResult(&loaded);
            m_states.swap(fromFile);
            // Still a failure although the states are good: the requested change was not kept.
            m_result = 3;
            return;
        }
        storage->FreeLoadResult(&loaded);
        KyLog(kLogError, g_logChannelDefault, "PlatformAchievementLocalModeOperation::WriteAchievementsOperation::Create",
              "An error occurred while loading the achievements file after failing to save an update to the "
              "achievements file");
        m_result = 3;
    }
};

// Accepts digits only, with no sign or space, and writes value only on success. "007" gives 7;
// "+5", an empty text and null are refused.
bool IsUnsignedDecimal(const char* text, uint32_t& value)
{
    // Ten digits are enough for the largest 32-bit value, 4294967295, and keep the 64-bit sum
    // below from overflowing.
    if (text == nullptr || *text == '\0' || std::strlen(text) > 10)
        return false;
    uint64_t sum = 0;
    for (const char* c = text; *c != '\0'; ++c)
    {
        if (*c < '0' || *c > '9')
            return false;
        sum = sum * 10 + uint64_t(*c - '0');
    }
    // Ten digits can still be too large: "4294967296" passes the length check and is refused here.
    if (sum > 0xFFFFFFFFull)
        return false;
    value = uint32_t(sum);
    return true;
}

// Removing one entry is enough, since SetAchievementStateSteam never adds a hash that is already
// in the list. A hash that is absent changes nothing.
void RemoveFirst(std::vector<uint32_t>& list, uint32_t hash)
{
    auto found = std::find(list.begin(), list.end(), hash);
    if (found != list.end())
        list.erase(found);
}
}  // namespace PlatformAchievementServiceDetail

// The platform's three answers, handed to the service.
class PlatformAchievementService::Callbacks : public PlatformCallResultHandler
{
public:
    explicit Callbacks(PlatformAchievementService* service) : m_service(service)
    {
        SteamAPI_RegisterCallback(this, kUserStatsReceivedCallbackId);
        SteamAPI_RegisterCallback(this, kUserStatsStoredCallbackId);
        SteamAPI_RegisterCallback(this, kUserAchievementStoredCallbackId);
    }
    ~Callbacks() override { SteamAPI_UnregisterCallback(this); }
    void OnCallResult(int32_t callbackId, const void* data, uint32_t size) override
    {
        // The size is checked before each copy so that a short payload is ignored and not read
        // past its end.
        if (callbackId == kUserStatsReceivedCallbackId && size >= sizeof(UserStatsReceived_t))
        {
            UserStatsReceived_t answer;
            std::memcpy(&answer, data, sizeof(answer));
            m_service->OnStatsReceived(answer);
        }
        else if (callbackId == kUserStatsStoredCallbackId && size >= sizeof(UserStatsStored_t))
        {
            UserStatsStored_t answer;
            std::memcpy(&answer, data, sizeof(answer));
            m_service->OnStatsStored(answer);
        }
        else if (callbackId == kUserAchievementStoredCallbackId && size >= sizeof(UserAchievementStored_t))
        {
            UserAchievementStored_t answer;
            std::memcpy(&answer, data, sizeof(answer));
            // The name is logged with %s later, so it is ended here even if the payload filled the
            // whole array.
            answer.m_rgchAchievementName[sizeof(answer.m_rgchAchievementName) - 1] = '\0';
            m_service->OnAchievementStored(answer);
        }
    }

private:
    PlatformAchievementService* m_service;
};

PlatformAchievementService::PlatformAchievementService()
    : m_callbacks(std::make_unique<Callbacks>(this)),
      m_alive(std::make_shared<PlatformAchievementService*>(this))
{
}

// The shared cell is emptied first, so that a local job finishing from here on finds no service to
// call. Dropping the callbacks then ends the platform's calls into this object.
PlatformAchievementService::~PlatformAchievementService()
{
    *m_alive = nullptr;
    m_callbacks.reset();
}

void PlatformAchievementService::SetAchievementNames(const std::vector<KyStringFixed<64>>& names) { m_names = names; }

// Fails for a null user, for a user of another class and for one without a platform user; id is
// left untouched then.
bool PlatformAchievementService::GetUserId(const KyGameUserBase* user, uint64_t& id)
{
    const auto* gameUser = dynamic_cast<const KyGameUser*>(user);
    const PlatformUser* platformUser = gameUser != nullptr ? gameUser->GetPlatformUser() : nullptr;
    if (platformUser == nullptr)
        return false;
    id = platformUser->GetSteamId();
    return true;
}

// Leaves m_currentUser alone; SwitchCurrentUser sets it after seeding the new map.
void PlatformAchievementService::ResetStates()
{
    m_states.clear();
    m_pendingUnlocks.clear();
    m_pendingLocks.clear();
}

// Loading the same user again keeps the states and pending changes already held. For a new user
// every name starts as unknown, which makes SetAchievementStateSteam refuse changes until Steam
// has answered.
void PlatformAchievementService::SwitchCurrentUser(uint64_t id)
{
    if (id == m_currentUser)
        return;
    ResetStates();
    for (const KyStringFixed<64>& name : m_names)
        m_states.emplace(KyHash::Compute(name.CStr()), kStateUnknown);
    m_currentUser = id;
}

void PlatformAchievementService::BeginLoadRemoteAchievementsForUser(KyGameUserBase* user)
{
    if (m_localMode)
    {
        BeginLoadRemoteAchievementsForUserLocalMode(user);
        return;
    }
    uint64_t id = 0;
    if (user == nullptr || !GetUserId(user, id))
        return;
    SwitchCurrentUser(id);
    ISteamUser* steamUser = SteamUser();
    ISteamUserStats* stats = SteamUserStats();
    // RequestCurrentStats concerns the account logged on to Steam, so it is sent only when that
    // account is this user. Otherwise the states simply stay unknown.
    if (steamUser != nullptr && stats != nullptr && steamUser->BLoggedOn() && steamUser->GetSteamID() == id)
        stats->RequestCurrentStats();
}

// Only the current user's states are held, so any other user reads as unknown, as does a name
// missing from the map.
int32_t PlatformAchievementService::GetAchievementState(const KyGameUserBase* user, const char* name) const
{
    uint64_t id = 0;
    if (user == nullptr || name == nullptr || !GetUserId(user, id) || id != m_currentUser)
        return kStateUnknown;
    auto found = m_states.find(KyHash::Compute(name));
    return found != m_states.end() ? found->second : kStateUnknown;
}

// True means the change was accepted and sent or queued, not that it has been stored.
bool PlatformAchievementService::SetAchievementState(KyGameUserBase* user, const char* name, int32_t state)
{
    return m_localMode ? SetAchievementStateLocalMode(user, name, state) : SetAchievementStateSteam(user, name, state);
}

// A failed answer leaves the states as they were; for a user just switched to, that is unknown.
void PlatformAchievementService::OnStatsReceived(const UserStatsReceived_t& answer)
{
    KyLog(kLogStatus, g_logChannelDefault, "PlatformAchievementService::OnStatsReceived",
          "Received stats from Steam: result=%u", uint32_t(answer.m_eResult));
    if (answer.m_eResult == kPlatformResultOK)
        RefreshAchievementStates();
}

void PlatformAchievementService::OnStatsStored(const UserStatsStored_t& answer)
{
    KyLog(kLogStatus, g_logChannelDefault, "PlatformAchievementService::OnStatsStored",
          "Received callback that stats were stored: result=%u", uint32_t(answer.m_eResult));
    // Done whatever the result, because Steam's own view decides what is shown. It has to come
    // before the failure branch, which relies on the states having been put back.
    RefreshAchievementStates();
    // A store that failed confirms nothing: the changes it carried may be
    // asked for again (the refresh has put their states back).
    if (answer.m_eResult != kPlatformResultOK)
    {
        m_pendingUnlocks.clear();
        m_pendingLocks.clear();
    }
}

// Only logs. The states change in OnStatsStored, which refreshes all of them together.
void PlatformAchievementService::OnAchievementStored(const UserAchievementStored_t& answer)
{
    KyLog(kLogStatus, g_logChannelDefault, "PlatformAchievementService::OnAchievementStored",
          "Received callback that achievement was stored (%s)", answer.m_rgchAchievementName);
}

// Copies Steam's view into the map and drops the pending changes it confirms. A pending unlock
// goes once the achievement reads as achieved, a pending lock once it does not.
void PlatformAchievementService::RefreshAchievementStates()
{
    ISteamUserStats* stats = SteamUserStats();
    if (stats == nullptr)
        return;
    for (const KyStringFixed<64>& name : m_names)
    {
        bool achieved = false;
        const bool ok = stats->GetAchievement(name.CStr(), &achieved);
        const uint32_t hash = KyHash::Compute(name.CStr());
        auto found = m_states.find(hash);
        // A name that was not in the list when the map was seeded has no entry, and none is added
        // here.
        if (found == m_states.end())
            continue;
        if (ok && achieved)
        {
            found->second = kStateUnlocked;
            PlatformAchievementServiceDetail::RemoveFirst(m_pendingUnlocks, hash);
        }
        else
        {
            // A name Steam cannot answer for is also taken as locked, not as unknown.
            found->second = kStateLocked;
            PlatformAchievementServiceDetail::RemoveFirst(m_pendingLocks, hash);
        }
    }
}

// Sends a change only if it would have an effect. For a locked achievement, the first unlock
// returns true; a second one before the store is confirmed returns false through the pending list,
// and one after it returns false because the state already matches.
bool PlatformAchievementService::SetAchievementStateSteam(KyGameUserBase* user, const char* name, int32_t state)
{
    if (state != kStateLocked && state != kStateUnlocked)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformAchievementService::SetAchievementStateSteam",
              "Invalid achievement state requested (can only be locked or unlocked)");
        return false;
    }
    uint64_t id = 0;
    ISteamUserStats* stats = SteamUserStats();
    if (user == nullptr || name == nullptr || !GetUserId(user, id) || id != m_currentUser || stats == nullptr)
        return false;
    const uint32_t hash = KyHash::Compute(name);
    auto found = m_states.find(hash);
    if (found == m_states.end() || found->second == kStateUnknown || found->second == state)
        return false;
    std::vector<uint32_t>& pending = state == kStateUnlocked ? m_pendingUnlocks : m_pendingLocks;
    if (std::find(pending.begin(), pending.end(), hash) != pending.end())
        return false;
    // The map is deliberately not changed here: the new state appears once
    // RefreshAchievementStates reads it back.
    pending.push_back(hash);
    if (state == kStateUnlocked)
        stats->SetAchievement(name);
    else
        stats->ClearAchievement(name);
    // SetAchievement and ClearAchievement change only the Steam client's local copy; this call
    // sends it off and brings the OnStatsStored callback.
    stats->StoreStats();
    return true;
}

// The queue is registered on first use and found again afterwards, so this can be called before
// each task.
bool PlatformAchievementService::EnsureQueue()
{
    KyAsyncResourceCreator* creator = KyAsyncResourceCreator::PeekInstance();
    if (creator == nullptr)
        return false;
    const KyHash queue(kQueueName);
    return creator->HasQueue(queue) || creator->RegisterQueue(queue, -1);
}

void PlatformAchievementService::BeginLoadRemoteAchievementsForUserLocalMode(KyGameUserBase* user)
{
    uint64_t id = 0;
    if (KyAsyncResourceCreator::PeekInstance() == nullptr || user == nullptr || !GetUserId(user, id))
        return;
    SwitchCurrentUser(id);
    if (m_queryPending)
    {
        KyLog(kLogWarning, g_logChannelDefault, "PlatformAchievementService::BeginLoadRemoteAchievementsForUserLocalMode",
              "Only one pending achievement query is allowed for one user");
        return;
    }
    if (!EnsureQueue())
        return;
    // Set before the task is queued: if the answer came first and cleared the flag, setting it
    // afterwards would block every later load.
    m_queryPending = true;
    auto* job = new PlatformAchievementServiceDetail::GetAchievementsOperation(
        user, id, m_alive, &PlatformAchievementService::OnGetLocalModeAchievements);
    job->m_names = m_names;
    // A task that was not accepted must not leave the flag set, or no later query would start.
    if (!KyAsyncResourceCreator::PeekInstance()->QueueTask(KyHash(kQueueName), job, ""))
        m_queryPending = false;
}

// Replaces the whole map with the file's entries. A known name the file lacks is therefore absent
// and reads as unknown, though it can still be set in local mode.
void PlatformAchievementService::OnGetLocalModeAchievements(uint64_t, bool success,
                                                            const PlatformAchievementStateMap& states)
{
    if (!success)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformAchievementService::OnGetLocalModeAchievements",
              "Failed to get achievement data");
        m_queryPending = false;
        return;
    }
    KyLog(kLogStatus, g_logChannelDefault, "PlatformAchievementService::OnGetLocalModeAchievements",
          "Received achievement data");
    ResetStates();
    m_states = states;
    uint32_t unknown = 0;
    // Counts hashes that match no known name. They stay in the map, and since each write job
    // copies the whole map, the next save writes them back.
    for (const auto& entry : m_states)
        unknown += std::none_of(m_names.begin(), m_names.end(),
                                [&](const KyStringFixed<64>& name) { return KyHash::Compute(name.CStr()) == entry.first; })
                       ? 1u
                       : 0u;
    if (unknown != 0)
        KyLog(kLogWarning, g_logChannelDefault, "PlatformAchievementService::OnGetLocalModeAchievements",
              "%u entries of the achievements file name no achievement of this game; they are kept", unknown);
    m_queryPending = false;
}

// Unlike the Steam path, this accepts a change from the unknown state, so an achievement missing
// from the file can be added.
bool PlatformAchievementService::SetAchievementStateLocalMode(KyGameUserBase* user, const char* name, int32_t state)
{
    if (user == nullptr || name == nullptr)
        return false;
    uint64_t id = 0;
    const bool hasId = GetUserId(user, id);
    const uint32_t hash = KyHash::Compute(name);
    int32_t current = kStateUnknown;
    if (hasId && id == m_currentUser)
    {
        auto found = m_states.find(hash);
        if (found != m_states.end())
            current = found->second;
    }
    if (current == state || KyAsyncResourceCreator::PeekInstance() == nullptr)
        return false;
    if (!EnsureQueue())
        return false;
    if (!hasId)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformAchievementService::SetAchievementStateLocalMode",
              "Failed to initialize operation to update achievement %s for user", name);
        return false;
    }
    // Changed before the write, so the new state reads back at once; if the save fails,
    // OnWriteLocalModeAchievements brings the states the job ended with.
    m_states[hash] = state;
    auto* job = new PlatformAchievementServiceDetail::WriteAchievementsOperation(
        user, id, m_alive, &PlatformAchievementService::OnWriteLocalModeAchievements);
    // The job gets its own copy of the full map, because the file is rewritten whole and not
    // patched.
    job->m_states = m_states;
    return KyAsyncResourceCreator::PeekInstance()->QueueTask(KyHash(kQueueName), job, "");
}

// The success flag is not needed: the job's map is either what was saved or its answer after a
// failed save, and it is taken over in both cases.
void PlatformAchievementService::OnWriteLocalModeAchievements(uint64_t, bool, const PlatformAchievementStateMap& states)
{
    m_states = states;
}

namespace PlatformAchievementLocalModeOperation
{
// Writes one achievement element per entry, with the hash as a decimal id. Only unlocked entries
// get a locked element, holding "false"; FromXML takes its absence as locked, so the two must stay
// in step.
bool SaveAchievementFile(KyStorageManager* storage, KyGameUserBase* user, const PlatformAchievementStateMap& states)
{
    if (storage == nullptr)
        return false;
    tinyxml2::XMLDocument document;
    // The text carries no question marks, as tinyxml2 adds them when it prints a declaration.
    document.InsertEndChild(document.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\""));
    tinyxml2::XMLElement* root = document.NewElement("achievements");
    if (root == nullptr)
        return false;
    document.InsertEndChild(root);
    for (const auto& entry : states)
    {
        tinyxml2::XMLElement* achievement = root->InsertNewChildElement("achievement");
        tinyxml2::XMLElement* id = achievement != nullptr ? achievement->InsertNewChildElement("id") : nullptr;
        if (id == nullptr)
            return false;
        // The largest id has ten digits, so with its ending zero it takes 11 of the 16 characters.
        char text[16];
        std::snprintf(text, sizeof(text), "%u", entry.first);
        id->SetText(text);
        if (entry.second == PlatformAchievementService::kStateUnlocked)
        {
            tinyxml2::XMLElement* locked = achievement->InsertNewChildElement("locked");
            if (locked == nullptr)
                return false;
            locked->SetText("false");
        }
    }
    tinyxml2::XMLPrinter printer;
    // CStrSize counts the ending zero, so 1 means that nothing was printed. The same zero is left
    // out of the saved size below.
    if (!document.Accept(&printer) || printer.CStrSize() <= 1)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformAchievementLocalModeOperation::SaveAchievementFile",
              "Saving initial achiements file failed");
        return false;
    }
    KyStorageSaveOptions options;
    options.m_encrypted = 1;
    KyStorageResult result;
    // Both are required: the call has to succeed and the storage has to report the save as done.
    return storage->SaveBlocking(user, printer.CStr(), printer.CStrSize() - 1, PlatformAchievementService::kFileName,
                                 kStorageLocationCloud, &options, &result) &&
           result.m_status == kStorageStatusDone;
}
}  // namespace PlatformAchievementLocalModeOperation

namespace KySerialize
{
// Refuses text without an achievements root and any entry with a missing or malformed id. The map
// is cleared first and filled entry by entry, so after a false return it may hold part of the file
// and must not be used. A root without entries is valid and gives an empty map.
bool FromXML(const char* text, size_t size, PlatformAchievementStateMap& states)
{
    states.clear();
    if (text == nullptr)
        return false;
    // The text ends at its first zero byte or at its size.
    std::string body(text, strnlen(text, size));
    tinyxml2::XMLDocument document;
    if (document.Parse(body.c_str(), body.size()) != tinyxml2::XML_SUCCESS)
    {
        // A file cut short keeps the entries that were complete before the cut.
        const size_t last = body.rfind("</achievement>");
        // Without one complete entry there is nothing to rescue. The search text ends in ">", so
        // it cannot match the root's own closing tag.
        if (last == std::string::npos)
            return false;
        // Cuts after the last complete entry and closes the root again. A file ending in
        // "</achievement><achievement><id>7" loses the entry for 7 and keeps those before it.
        // Damage earlier in the text still fails the second parse.
        body.resize(last + std::strlen("</achievement>"));
        body += "</achievements>";
        if (document.Parse(body.c_str(), body.size()) != tinyxml2::XML_SUCCESS)
            return false;
        KyLog(kLogWarning, g_logChannelDefault, "KySerialize::FromXML",
              "The achievements file is cut short; its complete entries are read");
    }
    const tinyxml2::XMLElement* root = document.RootElement();
    if (root == nullptr || std::strcmp(root->Name(), "achievements") != 0)
        return false;
    uint32_t repeated = 0;
    size_t read = 0;
    for (const tinyxml2::XMLElement* entry = root->FirstChildElement("achievement"); entry != nullptr;
         entry = entry->NextSiblingElement("achievement"))
    {
        const tinyxml2::XMLElement* id = entry->FirstChildElement("id");
        if (id == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, "KySerialize::FromXML", "Failed to find tag %s", "id");
            return false;
        }
        uint32_t hash = 0;
        if (!PlatformAchievementServiceDetail::IsUnsignedDecimal(id->GetText(), hash))
            return false;
        // Repeated entries count towards the limit too. Reaching it is not an error: what was read
        // so far is kept and the result is still true.
        if (++read > PlatformAchievementService::kMaxFileEntries)
        {
            KyLog(kLogWarning, g_logChannelDefault, "KySerialize::FromXML",
                  "The achievements file has more than %zu entries; the rest are not read",
                  PlatformAchievementService::kMaxFileEntries);
            break;
        }
        // An entry without a locked element is locked, which is how SaveAchievementFile writes it.
        bool locked = true;
        if (const tinyxml2::XMLElement* lockedElement = entry->FirstChildElement("locked"))
        {
            const char* value = lockedElement->GetText() != nullptr ? lockedElement->GetText() : "";
            // A number above zero also means locked, so "2" is locked. The "false" of a saved
            // unlock gives 0 from strtol, which leaves the answer to ParseBool.
            locked = KyStringUtils::ParseBool(value) || std::strtol(value, nullptr, 10) > 0;
        }
        // emplace keeps the first entry for an id: if 5 appears as unlocked and later as locked,
        // it stays unlocked and the second is only counted.
        if (!states.emplace(hash, locked ? 0 : 1).second)
            ++repeated;
    }
    if (repeated != 0)
        KyLog(kLogWarning, g_logChannelDefault, "KySerialize::FromXML",
              "%u repeated entries of the achievements file were skipped", repeated);
    return true;
}
}  // namespace KySerialize

int32_t GetPlatformKind() { return 8; }
