/*
 * Loads and saves player profiles and preferences asynchronously, driven by two queues that Update
 * works through. A request passes its checks, sets a state that blocks conflicting work, and is
 * queued; handling it starts a storage or writer job, whose callback appends a completion, and
 * processing that completion sets the final state or queues the next step. A profile save
 * therefore passes through the queues twice: a clone is first turned into text by the writer, then
 * that text is stored. The pending text buffer is shared by profile and preference saves, so one
 * such save runs at a time. A profile file that cannot be read is copied aside, and its save slot
 * stays closed to writing until the copy has succeeded or the profile is loaded again.
 */
#include "game/profile/KyGameUserProfileManager.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "engine/core/KyLog.h"
#include "game/profile/KyGameUserProfileManager_local.h"
#include "game/profile/KyGameUserProfileEconomy.h"
#include "engine/resource/storage/KyStorageManager.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUser.h"
#include "game/profile/KyGameUserProfileThreadWriteHandler.h"
#include "game/profile/KyGameUserProfileXMLHandler.h"

namespace
{
const char* const kProfileManagerClass = "KyGameUserProfileManager";

// A storage request's context: the completion kind, the local slot and the
// save slot packed into the pointer, so that nothing is allocated per request.
void* ProfileManagerPackContext(int32_t kind, int32_t localSlot, int32_t saveSlot)
{
    // Both slots are stored plus one so that -1 survives the trip through an unsigned byte. Kind
    // 1, local slot 0 and save slot -1 pack to 0x01010001, and ProfileManagerUnpackContext turns
    // that back into 1, 0 and -1. Each field has eight bits, so a kind above 255 or a slot above
    // 254 would come back as another value.
    const uintptr_t packed = (uintptr_t(uint8_t(kind)) << 16) | (uintptr_t(uint8_t(saveSlot + 1)) << 8) |
                             uintptr_t(uint8_t(localSlot + 1));
    // Bit 24 keeps the pointer from being null when the rest is zero, as with kind 0 and both
    // slots -1. Unpacking masks each field to its byte, so the bit never shows up in a result.
    return reinterpret_cast<void*>(packed | (uintptr_t(1) << 24));
}

// The layout must match ProfileManagerPackContext bit for bit. The pointer is only a carrier for
// the number and must never be dereferenced.
void ProfileManagerUnpackContext(const void* context, int32_t& kind, int32_t& localSlot, int32_t& saveSlot)
{
    const uintptr_t packed = reinterpret_cast<uintptr_t>(context);
    kind = int32_t((packed >> 16) & 0xFF);
    saveSlot = int32_t((packed >> 8) & 0xFF) - 1;
    localSlot = int32_t(packed & 0xFF) - 1;
}

// Puts the save folder in front of a bare file name. A result longer than 511 characters is cut
// off without an error.
KyStringFixed<512> ProfileManagerPath(const char* file)
{
    char path[512];
    std::snprintf(path, sizeof(path), "%s/%s", KyGamePreferencesManager::kSaveFolder, file);
    return KyStringFixed<512>(path);
}
}  // namespace

// A null storage falls back to the shared KyStorageManager instance, which may itself be null, so
// the code below still tests m_storage before using it. The static profile data created here is
// released by the destructor.
KyGameUserProfileManager::KyGameUserProfileManager(KyGameUserManager* users, KyGamePreferencesManager* preferences,
                                                   KyStorageManager* storage, IKyProfileTickSource* tickSource)
    : m_users(users),
      m_preferences(preferences),
      m_storage(storage != nullptr ? storage : KyStorageManager::GetInstance()),
      m_tickSource(tickSource),
      m_writer(std::make_unique<KyGameUserProfileThreadWriteHandler>())
{
    KyGameUserProfile::CreateStaticData();
    KyGameUserProfileXMLHandler::InstallGameHooks();
    CreateMessageReceiver();
}

// Turns a profile into a fresh one in place. The reset comes first so that nothing of a
// half-parsed file remains under the starting content. The identifier is created last and only if
// none is set, because AddSaveExtraData ignores a profile whose identifier is not valid.
void KyGameUserProfileManager::GiveNewProfileDefaults(KyGameUserProfile& profile)
{
    profile.Reset();
    // The starting items, palettes and unlocks; without the loot manager or
    // a preferences manager the profile stays as reset.
    KyGameUserProfile::InitializeNewProfile(&profile, 1);
    if (!profile.m_uuid.IsValid())
        profile.m_uuid.Create();
}

KyGameUserProfileManager::~KyGameUserProfileManager()
{
    DestroyMessageReceiver();
    // The profile document's game hooks live as long as the manager that installed them.
    KyGameUserProfileXMLHandler::SetHooks(KyGameUserProfileXMLHandler::Hooks());
    // The writer goes before the queue is emptied: its callback appends to m_completions, and it
    // works on the raw pointers to m_pendingCopy and m_pendingText, which must outlive it.
    m_writer.reset();
    KyScopedLock lock(m_completionLock);
    // Completions that were never processed still own their loaded buffers, so these are handed
    // back to storage here.
    for (tCompletion& completion : m_completions)
    {
        if (completion.data != nullptr && m_storage != nullptr)
        {
            KyStorageLoadResult result;
            result.m_data = completion.data;
            m_storage->FreeLoadResult(&result);
        }
    }
    for (tLoadInfoEntry& entry : m_loadInfo)
        FreeLoadData(entry.profileData, entry.profileSize);
    for (int32_t saveSlot = 0; saveSlot < kSaveSlots; ++saveSlot)
        FreeLoadData(m_damagedData[saveSlot], m_damagedSize[saveSlot]);
    KyGameUserProfile::DestroyStaticData();
}

void KyGameUserProfileManager::ApplyPostRunSteps(KyGameUserProfile& profile)
{
    KyGameUserProfileUtils::ApplyPendingPostRunSteps(profile);
}

// Wall-clock time in whole seconds, used as the reference from which play time is counted.
int64_t KyGameUserProfileManager::Now() { return static_cast<int64_t>(std::time(nullptr)); }

// Handles at most one request and one completion per call, so an operation of several steps
// spreads over several frames. A request queued by a completion waits for the next call at the
// earliest, since requests are taken first.
void KyGameUserProfileManager::Update(float)
{
    // Until this is set, GetProfileState and GetSaveStatus answer -1 whatever the slot holds.
    m_updated = true;
    if (m_receiver == nullptr)
        CreateMessageReceiver();
    ProcessRequests();
    ProcessCompletions();
}

// --- Queues -----------------------------------------------------------------

void KyGameUserProfileManager::Queue(const tRequest& request)
{
    KyScopedLock lock(m_requestLock);
    m_requests.push_back(request);
}

// Called from the storage and writer callbacks, so it does no more than append under the lock; the
// work is left to ProcessCompletions.
void KyGameUserProfileManager::Complete(tCompletion completion)
{
    KyScopedLock lock(m_completionLock);
    m_completions.push_back(std::move(completion));
}

// Takes the oldest request and returns whether there was one, which FinishPendingOperations uses
// to see progress. The lock is held while the request is handled, so another thread that calls
// Queue waits that long.
bool KyGameUserProfileManager::ProcessRequests()
{
    KyScopedLock lock(m_requestLock);
    if (m_requests.empty())
        return false;
    // The request is copied and removed before it is handled, so the handler does not depend on an
    // element of the queue staying in place.
    const tRequest request = m_requests.front();
    m_requests.pop_front();
    HandleRequest(request);
    return true;
}

// Runs the handler with the completion lock held. Handlers may call Queue, which takes the request
// lock second; that is the order FinishPendingOperations has to follow as well.
bool KyGameUserProfileManager::ProcessCompletions()
{
    KyScopedLock lock(m_completionLock);
    if (m_completions.empty())
        return false;
    tCompletion completion = std::move(m_completions.front());
    m_completions.pop_front();
    ProcessCompletion(completion);
    return true;
}

// Drives the queues without frames until everything has been written or kShutdownSeconds have
// passed. The flag is cleared at the start, so a second call returns at once unless it has been
// set again.
void KyGameUserProfileManager::FinishPendingOperations()
{
    if (!m_finishAtShutdown)
        return;
    m_finishAtShutdown = false;
    // Requests are handed over too: a save requested just before the game
    // ends (the monitor's last flush) is otherwise lost.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(kShutdownSeconds);
    // As long as either queue made progress the loop goes round without sleeping, so a chain such
    // as write, store and complete is not slowed down by the pauses below.
    while (std::chrono::steady_clock::now() < deadline)
    {
        const bool request = ProcessRequests();
        const bool completion = ProcessCompletions();
        if (request || completion)
            continue;
        bool queued = false;
        {
            // The completion lock first, as everywhere both are held.
            KyScopedLock completionLock(m_completionLock);
            KyScopedLock requestLock(m_requestLock);
            queued = !m_requests.empty() || !m_completions.empty();
        }
        // Empty queues are not enough, because a job can be running in the writer or in storage
        // with nothing queued. All three must be at rest.
        if (!queued && m_writer->IsIdle() && (m_storage == nullptr || m_storage->GetState() == 0))
        {
            // A callback may have appended its completion after the queues were looked at and
            // before the writer and storage were found idle. Looking again catches it; returning
            // without this test could leave the last step of a save undone.
            KyScopedLock completionLock(m_completionLock);
            if (m_completions.empty())
                return;
        }
        // Storage is advanced by hand with the length of about one frame, since this loop holds up
        // the caller's own frames.
        if (m_storage != nullptr)
            m_storage->Update(0.016f);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    KyLog(kLogError, g_logChannelDefault, "KyGameUserProfileManager::FinishPendingOperations",
          "Gave up waiting for the profile saves to finish");
}

// --- State ------------------------------------------------------------------

int32_t KyGameUserProfileManager::GetProfileState(int32_t localSlot) const
{
    return m_updated && IsLocalSlot(localSlot) ? m_profileState[localSlot] : -1;
}

// A slot whose damaged file is still being copied counts as savable here although
// RequestSaveProfile refuses it for the moment. A caller can thus tell a save that must wait from
// one that will not be accepted until the profile is loaded again.
bool KyGameUserProfileManager::HoldsSavableProfile(int32_t localSlot) const
{
    // A file that did not parse and could not be kept aside is not saved over.
    return IsLocalSlot(localSlot) && m_profileState[localSlot] != -1 &&
           m_damagedCopy[m_saveSlots[localSlot]] != kDamagedNotKept;
}

// Zero means no error. The codes set here are -2 for a load without a usable user or storage, -3
// for a failed save, -5 for save slot preferences that were not loaded, -6 for a preference save
// that could not start, and kSaveStatusProfileDamaged. As with the state, -1 means a bad slot or
// no Update yet.
int32_t KyGameUserProfileManager::GetSaveStatus(int32_t localSlot) const
{
    return m_updated && IsLocalSlot(localSlot) ? m_saveStatus[localSlot] : -1;
}

// Only the state is changed: queued requests and running jobs go on, and a completion that arrives
// later sets the state again.
void KyGameUserProfileManager::ResetProfileState(int32_t localSlot)
{
    if (IsLocalSlot(localSlot))
        m_profileState[localSlot] = -1;
}

void KyGameUserProfileManager::ClearSaveStatusError(int32_t localSlot)
{
    if (IsLocalSlot(localSlot) && IsSaveStatusError(m_saveStatus[localSlot]))
        m_saveStatus[localSlot] = 0;
}

// Blocks both while the copy is being made and after it has failed. A save slot out of range is
// reported as not blocked, so this is no substitute for a range check.
bool KyGameUserProfileManager::IsSaveSlotWriteBlocked(int32_t saveSlot) const
{
    return IsSaveSlot(saveSlot) && m_damagedCopy[saveSlot] != kDamagedNone;
}

// State -1 counts as not busy, since a slot without a profile has nothing running.
bool KyGameUserProfileManager::IsBusy() const
{
    if (m_globalPreferencesBusy)
        return true;
    for (uint8_t copy : m_damagedCopy)
    {
        if (copy == kDamagedCopying)
            return true;
    }
    for (int32_t state : m_profileState)
    {
        if (state != -1 && state != 0)
            return true;
    }
    return false;
}

bool KyGameUserProfileManager::SetLocalUserSaveSlot(int32_t localSlot, int32_t saveSlot)
{
    // The range check protects more than this method: RequestLoadProfile and HoldsSavableProfile
    // use the stored value as an index into m_damagedCopy without testing it again.
    if (!IsLocalSlot(localSlot) || saveSlot < 0 || saveSlot >= kSaveSlots)
        return false;
    m_saveSlots[localSlot] = saveSlot;
    return true;
}

int32_t KyGameUserProfileManager::GetLocalUserSaveSlot(int32_t localSlot) const
{
    return IsLocalSlot(localSlot) ? m_saveSlots[localSlot] : -1;
}

// File numbers start at one: save slot 0 is user1.dat and save slot 2 is user3.dat. A negative
// slot also gives user1.dat, so callers that mean "no slot" must not ask for a name.
KyStringFixed<128> KyGameUserProfileManager::GetProfileFileName(int32_t saveSlot)
{
    char name[128];
    std::snprintf(name, sizeof(name), "user%d.dat", saveSlot < 0 ? 1 : saveSlot + 1);
    return KyStringFixed<128>(name);
}

KyStringFixed<128> KyGameUserProfileManager::GetDamagedProfileFileName(int32_t saveSlot)
{
    char name[128];
    std::snprintf(name, sizeof(name), "user%d.dat.damaged", saveSlot < 0 ? 1 : saveSlot + 1);
    return KyStringFixed<128>(name);
}

KyStringFixed<128> KyGameUserProfileManager::GetSaveSlotPreferencesFileName(int32_t saveSlot)
{
    char name[128];
    std::snprintf(name, sizeof(name), "preferences%d.xml", saveSlot < 0 ? 1 : saveSlot + 1);
    return KyStringFixed<128>(name);
}

// The inverse of GetProfileFileName: user3.dat gives 2, while user0.dat gives -1 like a name that
// does not match. The result is not held to kSaveSlots, so user99.dat gives 98 and the caller has
// to check the range.
int32_t KyGameUserProfileManager::GetSlotFromFileName(const char* fileName)
{
    unsigned number = 0;
    // sscanf returns 1 as soon as the number is read, even if the text after it differs, and %n is
    // not counted. With user1.xml the count is 1 but consumed stays -1, which is how the wrong
    // ending is noticed.
    int consumed = -1;
    // The whole name: "user1.dat.damaged" is no slot's profile file.
    if (fileName == nullptr || std::sscanf(fileName, "user%u.dat%n", &number, &consumed) != 1 || consumed < 0 ||
        fileName[consumed] != '\0')
        return -1;
    return int32_t(number) - 1;
}

// --- Users ------------------------------------------------------------------

KyGameUser* KyGameUserProfileManager::LocalUser(int32_t localSlot) const
{
    return m_users != nullptr && IsLocalSlot(localSlot) ? m_users->GetLocalGameUser(localSlot) : nullptr;
}

// Gives a profile only once it is marked valid. ProcessLoadComplete therefore reads the user's
// m_profile directly, because it is the step that sets the mark.
KyGameUserProfile* KyGameUserProfileManager::LocalProfile(int32_t localSlot) const
{
    KyGameUser* user = LocalUser(localSlot);
    KyGameUserProfile* profile = user != nullptr ? user->m_profile : nullptr;
    return profile != nullptr && profile->IsValid() ? profile : nullptr;
}

// Returns 0, meaning no restrictions, when there is no user or platform user. Callers that must
// have a user test for one separately. Bit 0 is the one that forbids saving.
uint32_t KyGameUserProfileManager::GuestFlags(int32_t localSlot) const
{
    KyGameUser* user = LocalUser(localSlot);
    return user != nullptr && user->GetPlatformUser() != nullptr ? user->GetPlatformUser()->GetGuestRestrictions() : 0;
}

// Zero stands for "no such user"; the completion of a global preferences load relies on this to
// skip storing anything.
uint64_t KyGameUserProfileManager::GetOnlineIdOfUser(int32_t localSlot) const
{
    KyGameUser* user = LocalUser(localSlot);
    return user != nullptr && user->GetPlatformUser() != nullptr ? user->GetPlatformUser()->GetSteamId() : 0;
}

// --- Storage ----------------------------------------------------------------

bool KyGameUserProfileManager::StartLoad(int32_t kind, int32_t localSlot, int32_t saveSlot, const char* file,
                                         bool encrypted, bool text)
{
    // False means that nothing was started and no completion will come, so the caller must undo
    // its state itself. A file that is missing or unreadable is not reported here but arrives
    // later as the code of a completion.
    if (m_storage == nullptr)
        return false;
    KyStorageLoadOptions options;
    options.m_text = text ? 1 : 0;
    options.m_encrypted = encrypted ? 1 : 0;
    KyStorageLoadCallbacks callbacks;
    callbacks.Add(&KyGameUserProfileManager::OnStorageLoaded, this);
    m_storage->RequestLoad(ProfileManagerPackContext(kind, localSlot, saveSlot), ProfileManagerPath(file).CStr(), 0,
                           &options, callbacks);
    return true;
}

// Stores the contents of m_pendingText, which must stay untouched until the completion frees it.
// False means there was no storage or no text, and the caller then cleans up.
bool KyGameUserProfileManager::StartSave(int32_t kind, int32_t localSlot, int32_t saveSlot, const char* file,
                                         bool encrypted)
{
    if (m_storage == nullptr || m_pendingText == nullptr)
        return false;
    KyStorageSaveOptions options;
    options.m_text = 1;
    options.m_encrypted = encrypted ? 1 : 0;
    KyStorageSaveCallbacks callbacks;
    callbacks.Add(&KyGameUserProfileManager::OnStorageSaved, this);
    m_storage->RequestSave(ProfileManagerPackContext(kind, localSlot, saveSlot), m_pendingText->CStr(),
                           m_pendingText->Length(), ProfileManagerPath(file).CStr(), 0, &options, callbacks);
    return true;
}

// Writes the bytes with text and encryption both off, so that the copy of a damaged file matches
// what was read. The caller keeps ownership of the data, and empty data is refused.
bool KyGameUserProfileManager::StartSaveRaw(int32_t kind, int32_t localSlot, int32_t saveSlot, const char* file,
                                            const uint8_t* data, int32_t size)
{
    if (m_storage == nullptr || data == nullptr || size <= 0)
        return false;
    KyStorageSaveOptions options;
    options.m_text = 0;
    options.m_encrypted = 0;
    KyStorageSaveCallbacks callbacks;
    callbacks.Add(&KyGameUserProfileManager::OnStorageSaved, this);
    m_storage->RequestSave(ProfileManagerPackContext(kind, localSlot, saveSlot), data, size,
                           ProfileManagerPath(file).CStr(), 0, &options, callbacks);
    return true;
}

// Shares OnStorageSaved with the saves, as a delete reports nothing beyond its status either.
bool KyGameUserProfileManager::StartDelete(int32_t kind, int32_t localSlot, int32_t saveSlot, const char* file)
{
    if (m_storage == nullptr)
        return false;
    KyStorageDeleteOptions options;
    KyStorageDeleteCallbacks callbacks;
    callbacks.Add(&KyGameUserProfileManager::OnStorageSaved, this);
    m_storage->RequestDelete(ProfileManagerPackContext(kind, localSlot, saveSlot), ProfileManagerPath(file).CStr(), 0,
                             &options, callbacks);
    return true;
}

// Storage thread: only a completion record is appended; the data is handed
// over with it and released on the game thread.
void KyGameUserProfileManager::OnStorageLoaded(void* self, KyStorageLoadResult* result)
{
    tCompletion completion;
    ProfileManagerUnpackContext(result->m_context, completion.kind, completion.localSlot, completion.saveSlot);
    completion.code = result->m_status;
    completion.data = result->m_data;
    completion.size = result->m_size;
    // The buffer now belongs to the completion. Clearing the result leaves it with a single owner,
    // so it is not released twice.
    result->m_data = nullptr;
    result->m_size = 0;
    static_cast<KyGameUserProfileManager*>(self)->Complete(std::move(completion));
}

void KyGameUserProfileManager::OnStorageSaved(void* self, KyStorageResult* result)
{
    tCompletion completion;
    ProfileManagerUnpackContext(result->m_context, completion.kind, completion.localSlot, completion.saveSlot);
    completion.code = result->m_status;
    static_cast<KyGameUserProfileManager*>(self)->Complete(std::move(completion));
}

// The writer's callback. It reports through the success flag and leaves the code alone, and kind
// 14 leads to ProcessProfileWriteComplete. A targetSaveSlot of -1 means an ordinary save to the
// player's current slot.
void KyGameUserProfileManager::OnProfileWritten(void* self, bool success, int32_t localSlot, int32_t targetSaveSlot)
{
    tCompletion completion;
    completion.kind = 14;
    completion.success = success;
    completion.localSlot = localSlot;
    completion.saveSlot = targetSaveSlot;
    static_cast<KyGameUserProfileManager*>(self)->Complete(std::move(completion));
}

// Releases a loaded buffer through the storage manager, or with delete[] if there is none. Pointer
// and size are cleared through the references, so a second call on the same pair does nothing;
// ProcessCompletion depends on that.
void KyGameUserProfileManager::FreeLoadData(uint8_t*& data, int32_t& size)
{
    if (data != nullptr)
    {
        KyStorageLoadResult result;
        result.m_data = data;
        result.m_size = size;
        if (m_storage != nullptr)
            m_storage->FreeLoadResult(&result);
        else
            delete[] data;
    }
    data = nullptr;
    size = 0;
}

void KyGameUserProfileManager::FreePendingText() { m_pendingText.reset(); }

// Drops the text and the cloned profile together. It must not run while the writer is working, as
// the writer holds plain pointers to both.
void KyGameUserProfileManager::FreePendingSave()
{
    m_pendingText.reset();
    m_pendingCopy.reset();
}

// --- Requests -----------------------------------------------------------------

bool KyGameUserProfileManager::RequestLoadProfile(int32_t localSlot)
{
    // Returning true means only that the load was queued. The state becomes 1 right away rather
    // than when the request is handled, so a second call in the same frame is refused.
    if (!IsLocalSlot(localSlot) || m_profileState[localSlot] == 1 || m_profileState[localSlot] == 2)
        return false;
    // A file still being copied aside is read again once the copy is done;
    // one whose copy failed is looked at anew.
    const int32_t saveSlot = m_saveSlots[localSlot];
    if (m_damagedCopy[saveSlot] == kDamagedCopying)
        return false;
    m_damagedCopy[saveSlot] = kDamagedNone;
    m_profileState[localSlot] = 1;
    Queue(tRequest{kLoadProfile, localSlot});
    return true;
}

// Checks that the player may save and that no other save is under way, then queues the writing of
// a snapshot. False means nothing was queued or changed. The result shows up later in the state
// and the save status.
bool KyGameUserProfileManager::RequestSaveProfile(int32_t localSlot, bool stampTimes)
{
    if (!IsLocalSlot(localSlot))
        return false;
    const int32_t state = m_profileState[localSlot];
    KyGameUser* user = LocalUser(localSlot);
    // The user must be present, must not be a remote network player, and must have a platform
    // user.
    if (state == -1 || state == 1 || state == 2 || user == nullptr ||
        (user->GetNetworkPlayer() != nullptr && !user->IsNetPlayerLocal()) || user->GetPlatformUser() == nullptr)
        return false;
    if ((GuestFlags(localSlot) & 1u) != 0)
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyGameUserProfileManager::RequestSaveProfile",
              "Skipping saving profile because guest flags disable save");
        return false;
    }
    KyGameUserProfile* profile = LocalProfile(localSlot);
    // A pending text or copy belongs to another save still in progress, whose buffers would be
    // replaced under it. The writer is asked last because IsWriterReady may wait for it.
    if (profile == nullptr || m_writer == nullptr || m_pendingText != nullptr || m_pendingCopy != nullptr ||
        IsSaveSlotWriteBlocked(m_saveSlots[localSlot]) || !IsWriterReady())
        return false;
    // The writer works on a clone, so the game can go on changing the live profile while the text
    // is being made.
    m_pendingCopy.reset(KyGameUserProfile::Clone(*profile));
    if (m_pendingCopy == nullptr)
        return false;
    // Starts empty; the writer fills it, and it then stays alive until the storage save has
    // completed.
    m_pendingText = std::make_unique<KyStringFixed<0>>();
    m_profileState[localSlot] = 2;
    tRequest request{kWriteProfile, localSlot};
    // The two slot fields differ in meaning: writeSlot tells the writer which slot the profile is
    // for, while saveSlot -1 marks an ordinary save, not one directed at a chosen slot. Flag 1 is
    // set when the times are not to be stamped.
    request.writeSlot = m_saveSlots[localSlot];
    request.writeFlags = stampTimes ? 0 : 1;
    request.saveSlot = -1;
    Queue(request);
    return true;
}

// Unlike a profile, the preferences are turned into text here in the call itself, so the writer is
// not involved. The slot must be idle or without a loaded state, and no global preferences work
// may be running.
bool KyGameUserProfileManager::RequestSaveSaveSlotPreferences(int32_t localSlot)
{
    if (m_globalPreferencesBusy || !IsLocalSlot(localSlot) ||
        (m_profileState[localSlot] != 0 && m_profileState[localSlot] != -1))
        return false;
    KyGameUser* user = LocalUser(localSlot);
    if (user == nullptr || user->GetPlatformUser() == nullptr)
        return false;
    if ((GuestFlags(localSlot) & 1u) != 0)
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyGameUserProfileManager::RequestSaveSaveSlotPreferences",
              "Skipping saving save slot preferences because guest flags disable save");
        return false;
    }
    if (LocalProfile(localSlot) == nullptr || m_preferences == nullptr || m_pendingText != nullptr)
        return false;
    m_pendingText = std::make_unique<KyStringFixed<0>>();
    m_preferences->SaveSaveSlotPreferences(*m_pendingText);
    m_profileState[localSlot] = 5;
    Queue(tRequest{kSaveSaveSlotPreferences, localSlot});
    return true;
}

bool KyGameUserProfileManager::RequestLoadGlobalUserPreferences(uint64_t onlineId)
{
    if (m_globalPreferencesBusy)
        return false;
    // One flag covers both loading and saving of global preferences. It is raised when the request
    // is queued and lowered by the completion, or by HandleRequest if the job cannot start; a path
    // that forgot it would refuse all later requests.
    m_globalPreferencesBusy = true;
    tRequest request{kLoadGlobalUserPreferences};
    request.onlineId = onlineId;
    Queue(request);
    return true;
}

bool KyGameUserProfileManager::RequestSaveGlobalUserPreferences(uint64_t onlineId)
{
    if (onlineId == 0 || m_users == nullptr)
        return false;
    KyGameUser* user = m_users->FindGameUserByOnlineId(onlineId);
    if (user != nullptr && user->GetPlatformUser() != nullptr && (user->GetPlatformUser()->GetGuestRestrictions() & 1u) != 0)
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyGameUserProfileManager::RequestSaveGlobalUserPreferences",
              "Skipping saving global user preferences because guest flags disable save");
        return false;
    }
    if (m_globalPreferencesBusy || m_pendingText != nullptr || m_preferences == nullptr)
        return false;
    const KyGamePreferences* preferences = m_preferences->GetUserPreferences(onlineId);
    if (preferences == nullptr)
        return false;
    m_pendingText = std::make_unique<KyStringFixed<0>>();
    // On failure the text has to be freed before leaving, because any leftover m_pendingText makes
    // later saves refuse.
    if (!m_preferences->SaveUserPreferences(*m_pendingText, preferences))
    {
        FreePendingText();
        return false;
    }
    m_globalPreferencesBusy = true;
    tRequest request{kSaveGlobalUserPreferences};
    request.onlineId = onlineId;
    Queue(request);
    return true;
}

// Starts the job for one request. The user is looked up again because it may have left since the
// request was queued. Where a job cannot start, no completion will follow, so the branch itself
// sets the error and releases what the request had reserved.
void KyGameUserProfileManager::HandleRequest(const tRequest& request)
{
    const int32_t slot = request.localSlot;
    KyGameUser* user = LocalUser(slot);
    switch (request.kind)
    {
    case kLoadProfile:
        if (user == nullptr ||
            !StartLoad(0, slot, m_saveSlots[slot], GetProfileFileName(m_saveSlots[slot]).CStr(), true))
        {
            // Without a load there is no profile to work with, so the slot returns to -1 instead
            // of idle, and RequestSaveProfile goes on refusing it.
            m_profileState[slot] = -1;
            m_saveStatus[slot] = -2;
        }
        break;
    case kSaveProfileData:
    {
        // A request with save slot 2 goes to user3.dat as kind 10, which ProcessSlotCompletion
        // handles. One with -1 goes to the file of the player's own slot as kind 1, which
        // ProcessSaveComplete handles.
        const bool toSlot = request.saveSlot >= 0;
        const int32_t file = toSlot ? request.saveSlot : (IsLocalSlot(slot) ? m_saveSlots[slot] : 0);
        // Nothing goes over a file that is being (or could not be) kept aside.
        if (user == nullptr || IsSaveSlotWriteBlocked(file) ||
            !StartSave(toSlot ? 10 : 1, slot, request.saveSlot, GetProfileFileName(file).CStr(), true))
        {
            FreePendingText();
            if (IsLocalSlot(slot))
            {
                m_profileState[slot] = 0;
                m_saveStatus[slot] = -3;
            }
            if (toSlot)
            {
                // No storage callback will come, so a failed completion with code -1 is made up on
                // the spot; the slot operation then ends the same way as after a failed write.
                tCompletion failed{10, slot, request.saveSlot, -1};
                ProcessSlotCompletion(failed);
            }
        }
        break;
    }
    case kLoadSaveSlotPreferences:
        if (user == nullptr ||
            !StartLoad(6, slot, -1, GetSaveSlotPreferencesFileName(m_saveSlots[slot]).CStr(), false))
            m_saveStatus[slot] = -5;
        break;
    case kSaveSaveSlotPreferences:
        if (user == nullptr ||
            !StartSave(7, slot, -1, GetSaveSlotPreferencesFileName(m_saveSlots[slot]).CStr(), false))
        {
            FreePendingText();
            m_saveStatus[slot] = -6;
            if (user == nullptr || m_storage == nullptr)
                m_profileState[slot] = 0;
        }
        break;
    case kLoadGlobalUserPreferences:
    {
        KyGameUser* owner = m_users != nullptr ? m_users->FindGameUserByOnlineId(request.onlineId) : nullptr;
        // A storage context has room for slots but not for an online identifier, so the owner
        // travels as a local slot. The completion turns the slot back with GetOnlineIdOfUser; an
        // owner without a local slot gives -1 there, hence identifier 0.
        const int32_t ownerSlot = owner != nullptr ? m_users->GetLocalSlotOfUser(owner) : -1;
        if (owner == nullptr || !StartLoad(11, ownerSlot, -1, KyGamePreferencesManager::kUserFileName, false))
            m_globalPreferencesBusy = false;
        break;
    }
    case kSaveGlobalUserPreferences:
    {
        KyGameUser* owner = m_users != nullptr ? m_users->FindGameUserByOnlineId(request.onlineId) : nullptr;
        const int32_t ownerSlot = owner != nullptr ? m_users->GetLocalSlotOfUser(owner) : -1;
        if (owner == nullptr || !StartSave(12, ownerSlot, -1, KyGamePreferencesManager::kUserFileName, false))
        {
            FreePendingText();
            m_globalPreferencesBusy = false;
        }
        break;
    }
    case kWriteProfile:
        SubmitProfileWrite(request);
        break;
    case kLoadJoinSaveSlotPreferences:
        if (user == nullptr ||
            !StartLoad(kLoadJoinSaveSlotPreferences, slot, request.saveSlot,
                       GetSaveSlotPreferencesFileName(request.saveSlot).CStr(), false))
        {
            tCompletion failed{kLoadJoinSaveSlotPreferences, slot, request.saveSlot, -1};
            ProcessJoinSaveSlotPreferences(failed);
        }
        break;
    case kReadDamagedProfile:
        // Read neither as encrypted nor as text, so that the bytes arrive as they lie in the file,
        // including a file whose decoding has just failed.
        if (!StartLoad(kReadDamagedProfile, slot, request.saveSlot, GetProfileFileName(request.saveSlot).CStr(), false,
                       false))
            FailKeepingDamagedProfile(request.saveSlot);
        break;
    case kSaveDamagedProfile:
    {
        const int32_t saveSlot = request.saveSlot;
        if (!StartSaveRaw(kSaveDamagedProfile, slot, saveSlot, GetDamagedProfileFileName(saveSlot).CStr(),
                          m_damagedData[saveSlot], m_damagedSize[saveSlot]))
        {
            FreeLoadData(m_damagedData[saveSlot], m_damagedSize[saveSlot]);
            FailKeepingDamagedProfile(saveSlot);
        }
        break;
    }
    case kLoadProfileInfoBySlot:
    case kDeleteProfileBySlot:
    case kDeleteSaveSlotPreferencesBySlot:
    case kLoadProfileBySlot:
    {
        // Adding 100 to the request kind marks the opening step, so the slot handler can tell it
        // from the storage completions that use the lower numbers.
        tCompletion start{100 + request.kind, slot, request.saveSlot};
        ProcessSlotCompletion(start);
        break;
    }
    default:
        break;
    }
}

// Refuses while a write has been submitted and its completion not yet processed. Otherwise the
// writer's callback has already run and it has at most its last few steps to do, so waiting here
// is brief, though it does hold up the caller.
bool KyGameUserProfileManager::IsWriterReady()
{
    if (m_writeInFlight)
        return false;
    while (!m_writer->IsIdle())
        std::this_thread::yield();
    return true;
}

// Hands the clone and the empty text to the writer as plain pointers. Both stay owned by the
// manager and must not be freed until the completion of kind 14 has been processed.
void KyGameUserProfileManager::SubmitProfileWrite(const tRequest& request)
{
    const int32_t slot = request.localSlot;
    KyGameUserProfileThreadWriteHandler::CallbackSet callbacks;
    callbacks.insert({this, &KyGameUserProfileManager::OnProfileWritten});
    if (LocalUser(slot) != nullptr && IsWriterReady() &&
        m_writer->QueueWrite(m_pendingCopy.get(), m_pendingText.get(), request.writeSlot, request.writeFlags, slot,
                             request.saveSlot, std::move(callbacks)))
    {
        // Setting the flag after the write is queued loses nothing, even if the writer finishes
        // first: it is cleared in ProcessProfileWriteComplete, which runs from the queue and not
        // from the writer's callback.
        m_writeInFlight = true;
        // In lockstep the text is written before the frame goes on, so that
        // its save is asked for at the same frame of every run.
        if (KyStorageManager::IsLockstep())
            while (!m_writer->IsIdle())
                std::this_thread::yield();
        return;
    }
    // The write never began, so both buffers go at once; while either exists, RequestSaveProfile
    // refuses every further save.
    FreePendingSave();
    if (IsLocalSlot(slot))
    {
        m_profileState[slot] = 0;
        m_saveStatus[slot] = -3;
    }
    if (request.saveSlot >= 0)
    {
        tCompletion failed{10, slot, request.saveSlot, -1};
        ProcessSlotCompletion(failed);
    }
}

// --- Completions ------------------------------------------------------------

void KyGameUserProfileManager::ProcessCompletion(tCompletion& completion)
{
    switch (completion.kind)
    {
    case 0: ProcessLoadComplete(completion); break;
    case 1: ProcessSaveComplete(completion); break;
    case 6: ProcessLoadSaveSlotPreferencesComplete(completion); break;
    case 7:
    {
        const int32_t slot = completion.localSlot;
        if (IsLocalSlot(slot))
        {
            m_profileState[slot] = 0;
            m_saveStatus[slot] = completion.code == 0 ? 0 : -3;
            if (KyGameUserProfile* profile = completion.code == 0 ? LocalProfile(slot) : nullptr)
                profile->SetPlayTimeReference(Now());
        }
        KyLog(kLogWarning, g_logChannelDefault, "KyGameUserProfileManager::ProcessSaveSaveSlotPreferencesComplete",
              "Preferences saved for user %d", slot);
        FreePendingText();
        break;
    }
    case 11:
    {
        if (m_preferences != nullptr)
        {
            const uint64_t onlineId = GetOnlineIdOfUser(completion.localSlot);
            // Starts from default preferences and stores them even if the file was missing or
            // failed to load. The user then has an entry, without which
            // RequestSaveGlobalUserPreferences would refuse to save.
            KyGamePreferences preferences;
            if (completion.code == 0 && completion.data != nullptr)
                m_preferences->LoadUserPreferences(reinterpret_cast<const char*>(completion.data), completion.size,
                                                   &preferences);
            if (onlineId != 0)
                m_preferences->SetUserPreferences(onlineId, &preferences);
        }
        FreeLoadData(completion.data, completion.size);
        m_globalPreferencesBusy = false;
        break;
    }
    case 12:
        FreePendingText();
        m_globalPreferencesBusy = false;
        break;
    case kLoadJoinSaveSlotPreferences: ProcessJoinSaveSlotPreferences(completion); break;
    case 14: ProcessProfileWriteComplete(completion); break;
    case kReadDamagedProfile: ProcessDamagedProfileRead(completion); break;
    case kSaveDamagedProfile: ProcessDamagedProfileSaved(completion); break;
    default: ProcessSlotCompletion(completion); break;
    }
    FreeLoadData(completion.data, completion.size);
}

// Ends a profile load in one of three ways. Code 0 with a file that parses keeps the loaded
// profile; code -2, no file, gives a new profile; any other code, or a file that does not parse,
// gives a new profile and also starts keeping the old file aside.
void KyGameUserProfileManager::ProcessLoadComplete(tCompletion& completion)
{
    const char* const function = "KyGameUserProfileManager::ProcessLoadComplete";
    const int32_t slot = completion.localSlot;
    KyGameUser* user = LocalUser(slot);
    if (!IsLocalSlot(slot))
        return;
    KyGameUserProfile* profile = user != nullptr ? user->m_profile : nullptr;
    // The slot the file was read from comes from the completion, since the player may have been
    // given another save slot while the load was running.
    const int32_t saveSlot = IsSaveSlot(completion.saveSlot) ? completion.saveSlot : m_saveSlots[slot];
    if (profile == nullptr)
    {
        m_profileState[slot] = -1;
        m_saveStatus[slot] = -2;
        return;
    }
    // Marked valid before the outcome is known, because the player ends up with a usable profile
    // in all cases, whether loaded or new.
    profile->SetValid(true);
    user->SetProfileReady(true);
    bool parsed = false;
    bool damaged = false;
    if (completion.code == 0)
    {
        uint32_t result[2] = {};
        parsed = completion.data != nullptr &&
                 KyGameUserProfile::LoadFromBuffer(reinterpret_cast<const char*>(completion.data), completion.size,
                                                   profile, result);
        if (parsed)
        {
            KyLog(kLogStatus, g_logChannelDefault, function, "Successfully loaded profile for game user %d", slot);
            ApplyPostRunSteps(*profile);
            // A guest who may not save gets a new identifier, so the profile in memory no longer
            // shares one with the file it was read from.
            if ((GuestFlags(slot) & 1u) != 0)
                profile->m_uuid.Create();
            ConfigureLocalValidatedUserLabel(*profile);
        }
        else
            damaged = true;
    }
    else if (completion.code != -2)
        damaged = true;  // there, but unreadable (a failed checksum)
    if (damaged)
    {
        // The player goes on with a new profile, which is saved; the file
        // that could not be read is first copied aside byte for byte, and
        // nothing is saved over it before that copy is done (nor at all if
        // the copy fails).
        KyLog(kLogError, g_logChannelDefault, function,
              "Profile %s %s - kept as %s; game user %d starts a new profile", GetProfileFileName(saveSlot).CStr(),
              completion.code == 0 ? "failed to load" : "could not be read", GetDamagedProfileFileName(saveSlot).CStr(),
              slot);
        GiveNewProfileDefaults(*profile);
    }
    else if (completion.code == -2)
    {
        KyLog(kLogStatus, g_logChannelDefault, function, "Did not find file - setting game user %d profile to default",
              slot);
        GiveNewProfileDefaults(*profile);
    }
    // These are the values for a finished load; the cases below replace them where needed, so they
    // have to be set first. After a damaged file the state stays 0 while the status becomes
    // kSaveStatusProfileDamaged.
    m_profileState[slot] = 0;
    m_saveStatus[slot] = 0;
    profile->SetPlayTimeReference(Now());
    m_loadedFromFile[slot] = parsed;
    if (damaged)
    {
        m_saveStatus[slot] = kSaveStatusProfileDamaged;
        StartKeepingDamagedProfile(saveSlot);
    }
    if (parsed)
    {
        // With global preferences work in progress the save slot preferences are skipped and the
        // load ends here with status -5. Otherwise state 4 keeps the slot busy until they have
        // been read.
        if (m_globalPreferencesBusy)
            m_saveStatus[slot] = -5;
        else
        {
            m_profileState[slot] = 4;
            Queue(tRequest{kLoadSaveSlotPreferences, slot});
        }
    }
    // Listeners are told here only if the load is over. In state 4 that is left to
    // ProcessLoadSaveSlotPreferencesComplete, so they are not called twice for one load.
    if (m_profileState[slot] == 0 && m_users != nullptr)
    {
        m_users->GetProfileReceivedListeners().Invoke(user);
        KyGameUserProfileUtils::InformUserDifficultyChanged(m_users, user);
    }
}

// The last step of a profile load. Missing or unreadable preferences are not treated as an error:
// state and status become 0 and the listeners are told in either case.
void KyGameUserProfileManager::ProcessLoadSaveSlotPreferencesComplete(tCompletion& completion)
{
    const int32_t slot = completion.localSlot;
    KyGameUser* user = LocalUser(slot);
    if (!IsLocalSlot(slot))
        return;
    if (completion.code == 0 && m_preferences != nullptr && completion.data != nullptr)
    {
        KyGamePreferences preferences;
        if (m_preferences->LoadSaveSlotPreferences(reinterpret_cast<const char*>(completion.data), completion.size,
                                                   &preferences))
            KyLog(kLogStatus, g_logChannelDefault, "KyGameUserProfileManager::ProcessLoadSaveSlotPreferencesComplete",
                  "Successfully loaded save slot preferences for game user %d", slot);
        else
            KyLog(kLogStatus, g_logChannelDefault, "KyGameUserProfileManager::ProcessLoadSaveSlotPreferencesComplete",
                  "Profile failed to load - setting save slot preferences user %d preferences to default", slot);
    }
    m_profileState[slot] = 0;
    m_saveStatus[slot] = 0;
    if (KyGameUserProfile* profile = LocalProfile(slot))
        profile->SetPlayTimeReference(Now());
    if (user != nullptr && m_users != nullptr)
    {
        m_users->GetProfileReceivedListeners().Invoke(user);
        KyGameUserProfileUtils::InformUserDifficultyChanged(m_users, user);
    }
}

// The middle step of a save: the text is ready and its storage is requested next. The cloned
// profile is no longer needed after this, while the text stays until it has been stored.
void KyGameUserProfileManager::ProcessProfileWriteComplete(tCompletion& completion)
{
    m_writeInFlight = false;
    const int32_t slot = completion.localSlot;
    if (!completion.success)
    {
        FreePendingSave();
        if (IsLocalSlot(slot))
        {
            m_profileState[slot] = 0;
            m_saveStatus[slot] = -3;
        }
        if (completion.saveSlot >= 0)
        {
            tCompletion failed{10, slot, completion.saveSlot, -1};
            ProcessSlotCompletion(failed);
        }
        return;
    }
    // The times are taken from the clone before it is freed. A save directed at a chosen slot,
    // with saveSlot 0 or more, leaves no entry.
    if (m_pendingCopy != nullptr && completion.saveSlot < 0)
        AddSaveExtraData(*m_pendingCopy);
    m_pendingCopy.reset();
    tRequest request{kSaveProfileData, slot};
    request.saveSlot = completion.saveSlot;
    Queue(request);
}

// Holds the clone's times until the file is known to be stored, so that a failed save does not
// change the live profile. If no entry is free the times are dropped and the live profile keeps
// its own.
void KyGameUserProfileManager::AddSaveExtraData(const KyGameUserProfile& copy)
{
    if (!copy.m_uuid.IsValid())
        return;
    tSaveExtraData* target = nullptr;
    for (tSaveExtraData& entry : m_extraSaveData)
    {
        // The entry a save left (one that failed and is tried again) is
        // replaced by this one's: the same save, its newer times.
        if (entry.valid && entry.saveIdentifier == copy.m_uuid)
        {
            target = &entry;
            break;
        }
    }
    // A second pass, so that a match anywhere wins over a free entry before it. With entry 0 free
    // and entry 1 matching, a single loop would fill entry 0 and leave two entries for the same
    // save.
    for (tSaveExtraData& entry : m_extraSaveData)
    {
        if (target == nullptr && !entry.valid)
            target = &entry;
    }
    if (target == nullptr)
        return;
    *target = tSaveExtraData{copy.m_uuid,           true, copy.GetCreationTime(), copy.GetSaveTime(),
                             copy.GetPlayTimeOffset(), copy.GetTotalPlayTime()};
}

// Moves the stored times into the live profile and empties the entry. Matching by identifier means
// that a profile which has replaced the saved one in the meantime does not receive its times.
void KyGameUserProfileManager::ApplySaveExtraData(KyGameUserProfile& profile)
{
    for (tSaveExtraData& entry : m_extraSaveData)
    {
        if (entry.valid && entry.saveIdentifier == profile.m_uuid)
        {
            profile.SetCreationTime(entry.creationTime);
            profile.SetSaveTime(entry.saveTime);
            profile.SetPlayTimeOffset(entry.playTimeOffset);
            profile.SetTotalPlayTime(entry.totalPlayTime);
            entry = tSaveExtraData();
            return;
        }
    }
}

void KyGameUserProfileManager::ProcessSaveComplete(tCompletion& completion)
{
    const int32_t slot = completion.localSlot;
    KyGameUserProfile* profile = LocalProfile(slot);
    KyLog(kLogStatus, g_logChannelDefault, "KyGameUserProfileManager::ProcessSaveComplete",
          "Completed saving profile for local user index %u: result code=%u, pProfile=%p", uint32_t(slot),
          uint32_t(completion.code), static_cast<void*>(profile));
    // Done before the cached summary is refreshed below, so that the summary sees the times that
    // went into the file. After a failed save the entry stays and the next attempt replaces it.
    if (profile != nullptr && completion.code == 0)
        ApplySaveExtraData(*profile);
    if (IsLocalSlot(slot))
    {
        m_profileState[slot] = 0;
        m_saveStatus[slot] = completion.code == 0 ? 0 : -3;
    }
    if (completion.code == 0 && profile != nullptr)
    {
        profile->SetPlayTimeReference(Now());
        RefreshCachedSummary(slot, *profile);
    }
    // Freed on success and failure alike; this is what lets the next save be requested.
    FreePendingText();
}

// --- Keeping an unreadable profile file -------------------------------------

void KyGameUserProfileManager::StartKeepingDamagedProfile(int32_t saveSlot)
{
    if (!IsSaveSlot(saveSlot))
        return;
    m_damagedCopy[saveSlot] = kDamagedCopying;
    tRequest request{kReadDamagedProfile, -1};
    request.saveSlot = saveSlot;
    Queue(request);
}

// Leaves the save slot blocked for writing. The block remains until RequestLoadProfile clears it
// and the file is tried again.
void KyGameUserProfileManager::FailKeepingDamagedProfile(int32_t saveSlot)
{
    if (!IsSaveSlot(saveSlot))
        return;
    m_damagedCopy[saveSlot] = kDamagedNotKept;
    KyLog(kLogError, g_logChannelDefault, "KyGameUserProfileManager::FailKeepingDamagedProfile",
          "Profile %s could not be kept as %s - nothing is saved over it", GetProfileFileName(saveSlot).CStr(),
          GetDamagedProfileFileName(saveSlot).CStr());
}

void KyGameUserProfileManager::ProcessDamagedProfileRead(tCompletion& completion)
{
    const int32_t saveSlot = completion.saveSlot;
    // A result that no longer belongs to a running copy is ignored, and ProcessCompletion frees
    // its bytes.
    if (!IsSaveSlot(saveSlot) || m_damagedCopy[saveSlot] != kDamagedCopying)
        return;
    // An empty file counts as a failure too, since StartSaveRaw would not write it.
    if (completion.code != 0 || completion.data == nullptr || completion.size <= 0)
    {
        FailKeepingDamagedProfile(saveSlot);
        return;
    }
    // The bytes stay with the manager until their write has completed.
    FreeLoadData(m_damagedData[saveSlot], m_damagedSize[saveSlot]);
    m_damagedData[saveSlot] = completion.data;
    m_damagedSize[saveSlot] = completion.size;
    // Cleared because ProcessCompletion frees whatever the completion still holds, which would
    // pull the bytes away from the write about to be queued.
    completion.data = nullptr;
    completion.size = 0;
    tRequest request{kSaveDamagedProfile, -1};
    request.saveSlot = saveSlot;
    Queue(request);
}

void KyGameUserProfileManager::ProcessDamagedProfileSaved(tCompletion& completion)
{
    const int32_t saveSlot = completion.saveSlot;
    if (!IsSaveSlot(saveSlot))
        return;
    // The bytes are released whether or not the write succeeded; a later attempt reads the file
    // again.
    FreeLoadData(m_damagedData[saveSlot], m_damagedSize[saveSlot]);
    if (completion.code != 0)
    {
        FailKeepingDamagedProfile(saveSlot);
        return;
    }
    // Saving over the original file is possible from here on, now that its copy has been stored.
    m_damagedCopy[saveSlot] = kDamagedNone;
    KyLog(kLogStatus, g_logChannelDefault, "KyGameUserProfileManager::ProcessDamagedProfileSaved",
          "Kept profile %s as %s", GetProfileFileName(saveSlot).CStr(), GetDamagedProfileFileName(saveSlot).CStr());
}
