// The save-slot menu's operations on slots that no local user plays: their
// summaries (cached per online id), deleting a slot, writing a label into a
// slot's profile, the platform's validated labels and the remembered palettes.
#include "game/profile/KyGameUserProfileManager.h"

#include <ctime>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyUtilTime.h"
#include "game/profile/KyGameUserProfileManager_local.h"
#include "engine/resource/storage/KyStorageManager.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUser.h"
#include "game/profile/KyGameUserProfileThreadWriteHandler.h"

namespace
{
// Both overloads accept a callback whose function is null. DropSlotCallbacks relies on this: it
// swaps a requester's callback for an empty one and lets the running operation finish without
// telling anyone.
void ProfileSlotsCall(const KyGameUserProfileManager::tDoneCallback& callback, bool done)
{
    if (callback.function != nullptr)
        callback.function(callback.object, done);
}

// A null info tells the receiver that the load failed, with error and detail as the reason. In the
// calls below a non-null info points at a local variable or at the completion being processed, so
// a receiver that needs the summary later has to copy it during the call.
void ProfileSlotsCall(const KyGameUserProfileManager::tLoadInfoCallback& callback, const KyGameUserProfileInfo* info,
                      int32_t error, int32_t detail)
{
    if (callback.function != nullptr)
        callback.function(callback.object, info, error, detail);
}
}  // namespace

// --- Requests -----------------------------------------------------------------

bool KyGameUserProfileManager::RequestLoadProfileInfoBySlot(int32_t saveSlot, int32_t localSlot,
                                                           tLoadInfoCallback callback)
{
    // A localSlot of -1 marks a free entry, so each local slot has at most one summary load under
    // way. As with the other requests here, a return of false means nothing was queued and the
    // callback will not be called.
    if (!IsLocalSlot(localSlot) || saveSlot < 0 || m_loadInfo[localSlot].localSlot != -1)
        return false;
    // Without a user there is no online id to look up in the cache. The request is still queued in
    // that case, and if the user is still missing at its turn the callback gets error 4.
    if (LocalUser(localSlot) != nullptr)
    {
        // A cache hit travels as a completion of kind 2 that carries its own callback and summary.
        // It leaves m_loadInfo untouched, so the entry stays free for a load from storage.
        tCompletion hit{2, localSlot, saveSlot};
        if (GetCachedProfileInfo(GetOnlineIdOfUser(localSlot), saveSlot, hit.info))
        {
            hit.callback = callback;
            Complete(std::move(hit));
            return true;
        }
    }
    tLoadInfoEntry& entry = m_loadInfo[localSlot];
    entry = tLoadInfoEntry();
    entry.localSlot = localSlot;
    entry.saveSlot = saveSlot;
    entry.callback = callback;
    // When this request gets its turn it reaches ProcessSlotCompletion as kind 100 +
    // kLoadProfileInfoBySlot. The parameters are read back from the entry there, which is why the
    // entry is filled before queuing.
    tRequest request{kLoadProfileInfoBySlot, localSlot};
    request.saveSlot = saveSlot;
    Queue(request);
    return true;
}

// Detaches a requester that is about to become unreachable. The entries stay occupied and their
// loads, deletes and writes run to the end; just the notification is dropped, so the slot is freed
// in the usual way.
void KyGameUserProfileManager::DropSlotCallbacks(const void* requester)
{
    // A callback without an object stores null there, so a null requester would match every such
    // callback and silence unrelated callers.
    if (requester == nullptr)
        return;
    for (int32_t slot = 0; slot < kLocalSlots; ++slot)
    {
        if (m_loadInfo[slot].callback.object == requester)
            m_loadInfo[slot].callback = tLoadInfoCallback();
        if (m_deletes[slot].callback.object == requester)
            m_deletes[slot].callback = tDoneCallback();
        if (m_labels[slot].callback.object == requester)
            m_labels[slot].callback = tDoneCallback();
    }
    // A summary found in the cache completes through the queue.
    KyScopedLock lock(m_completionLock);
    for (tCompletion& completion : m_completions)
        if (completion.callback.object == requester)
            completion.callback = tLoadInfoCallback();
}

// Deletes two files in sequence: the profile first (step 5), then the slot's preferences (step 8).
// The callback is passed along the chain and called once, at its end or at the step that could not
// start.
bool KyGameUserProfileManager::RequestDeleteProfileBySlot(int32_t saveSlot, int32_t localSlot, tDoneCallback callback)
{
    KyGameUser* user = LocalUser(localSlot);
    if (user == nullptr || user->GetPlatformUser() == nullptr || saveSlot < 0)
        return false;
    // Bit 2 of the guest flags blocks deletion, while bit 1 blocks saving, as tested for the label
    // edit below. Flags of 3 block both, flags of 1 still let a deletion through.
    if ((GuestFlags(localSlot) & 2u) != 0)
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyGameUserProfileManager::RequestDeleteProfileBySlot",
              "Skipping deleting profile by slot because guest flags disable delete");
        return false;
    }
    // The entry holds the slot number and callback for the whole chain, so a second deletion for
    // the same local user is refused until the first has finished.
    if (m_deletes[localSlot].localSlot != -1)
        return false;
    m_deletes[localSlot] = tDeleteEntry{localSlot, saveSlot, callback};
    tRequest request{kDeleteProfileBySlot, localSlot};
    request.saveSlot = saveSlot;
    Queue(request);
    return true;
}

// Uses the same m_deletes entry as the profile deletion, which lets step 5 of
// ProcessSlotCompletion continue here with the first caller's callback. When this returns false
// the callback has not been called, so step 5 reports the failure itself.
bool KyGameUserProfileManager::RequestDeleteSaveSlotPreferencesBySlot(int32_t saveSlot, int32_t localSlot,
                                                                     tDoneCallback callback)
{
    KyGameUser* user = LocalUser(localSlot);
    if (user == nullptr || user->GetPlatformUser() == nullptr)
        return false;
    if ((GuestFlags(localSlot) & 2u) != 0)
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyGameUserProfileManager::RequestDeleteSaveSlotPreferencesBySlot",
              "Skipping deleting save slot preferences by slot because guest flags disable save");
        return false;
    }
    m_deletes[localSlot] = tDeleteEntry{localSlot, saveSlot, callback};
    tRequest request{kDeleteSaveSlotPreferencesBySlot, localSlot};
    request.saveSlot = saveSlot;
    Queue(request);
    return true;
}

// A label is stored inside the profile, so changing it means loading the whole profile, editing it
// and writing it back. The stages are kind 100 + kLoadProfileBySlot, then 9, then a kWriteProfile
// request, then 10, with m_labels holding the text throughout.
bool KyGameUserProfileManager::RequestSaveEditableProfileInfo(int32_t saveSlot, int32_t localSlot, const char* label,
                                                             tDoneCallback callback)
{
    KyGameUser* user = LocalUser(localSlot);
    if (user == nullptr || user->GetPlatformUser() == nullptr || saveSlot < 0)
        return false;
    if ((GuestFlags(localSlot) & 1u) != 0)
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyGameUserProfileManager::RequestSaveEditableProfileInfo",
              "Skipping saving editable profile info because guest flags disable save");
        return false;
    }
    if (m_labels[localSlot].localSlot != -1)
        return false;
    tLabelEntry& entry = m_labels[localSlot];
    entry.localSlot = localSlot;
    entry.saveSlot = saveSlot;
    // A null label is stored as empty text, so the edit goes on and clears the slot's label.
    entry.label = label != nullptr ? label : "";
    // Step 9 sets the profile state to 2 for the duration of the write. The state from before is
    // kept here so that step 10 can put it back.
    entry.previousState = m_profileState[localSlot];
    entry.callback = callback;
    tRequest request{kLoadProfileBySlot, localSlot};
    request.saveSlot = saveSlot;
    Queue(request);
    return true;
}

// --- Handlers and completions ---------------------------------------------------

void KyGameUserProfileManager::ProcessSlotCompletion(tCompletion& completion)
{
    // The slot number indexes the three entry arrays right below, so it has to be checked before
    // the references are bound.
    const int32_t slot = completion.localSlot;
    if (!IsLocalSlot(slot))
        return;
    tLoadInfoEntry& info = m_loadInfo[slot];
    tDeleteEntry& removal = m_deletes[slot];
    tLabelEntry& label = m_labels[slot];
    // An entry whose user left is freed and told of the failure, so that the
    // menu can ask again.
    const bool userGone = LocalUser(slot) == nullptr;
    // Kinds from 100 up are queued requests whose turn has come; the small numbers are finished
    // steps. A summary load runs 3 then 4, a deletion 5 then 8, a label edit 9 then 10, and 2 is a
    // cache hit. Each step except 2 first checks that its entry is still in use, and a step that
    // ends an operation frees the entry.
    switch (completion.kind)
    {
    case 2:
        ProfileSlotsCall(completion.callback, &completion.info, 0, 0);
        break;
    case 100 + kLoadProfileInfoBySlot:
    {
        if (info.localSlot == -1)
            break;
        // The callback is copied before the entry is reset, since the reset wipes it. Freeing the
        // entry before the call matters too: a receiver that asks again from inside its callback
        // would otherwise be refused because the slot looks busy.
        const tLoadInfoCallback callback = info.callback;
        if (userGone || m_storage == nullptr)
        {
            info = tLoadInfoEntry();
            ProfileSlotsCall(callback, nullptr, userGone ? 4 : 2, 0);
        }
        else
            StartLoad(3, slot, info.saveSlot, GetProfileFileName(info.saveSlot).CStr(), true);
        break;
    }
    case 3:
        if (info.localSlot == -1)
            break;
        // The profile's buffer moves from the completion to the entry, because it has to outlive
        // this step while the preferences load. Clearing the completion's pointer leaves one
        // owner, and FreeLoadData releases the buffer in step 4 or in the failure branch below.
        info.profileCode = completion.code;
        info.profileData = completion.data;
        info.profileSize = completion.size;
        completion.data = nullptr;
        completion.size = 0;
        // With no profile to summarise the preferences are not loaded. Step 4 is run directly
        // instead, and it picks the outcome from the stored profileCode, so results are reported
        // and the buffer is released in one place.
        if (info.profileCode != 0)
        {
            tCompletion next{4, slot, info.saveSlot, -2};
            ProcessSlotCompletion(next);
        }
        else if (!StartLoad(4, slot, info.saveSlot, GetSaveSlotPreferencesFileName(info.saveSlot).CStr(), false))
        {
            // Step 4 will not come when its load cannot start, so everything it would have done is
            // done here: release the buffer, free the entry and report error 1.
            const tLoadInfoCallback callback = info.callback;
            FreeLoadData(info.profileData, info.profileSize);
            info = tLoadInfoEntry();
            ProfileSlotsCall(callback, nullptr, 1, 0);
        }
        break;
    case 4:
    {
        if (info.localSlot == -1)
            break;
        // From here on the local copy owns the profile buffer and the shared entry is already
        // free, so a callback may start a new load. Every branch below falls through to the single
        // FreeLoadData at the end; an early break would leak the buffer.
        tLoadInfoEntry entry = info;
        info = tLoadInfoEntry();
        const uint64_t onlineId = GetOnlineIdOfUser(slot);
        if (entry.profileCode == 0)
        {
            KyGameUserProfile* profile = KyGameUserProfile::Create(m_tickSource, m_preferences);
            // Becomes the error and detail given to the callback if the buffer cannot be read.
            // Both stay 0 when no profile object could be created, so the null summary is the sign
            // of failure, not the error number.
            uint32_t result[2] = {};
            KyGameUserProfileInfo summary;
            if (profile != nullptr &&
                KyGameUserProfile::LoadFromBuffer(reinterpret_cast<const char*>(entry.profileData), entry.profileSize,
                                                  profile, result))
            {
                if (m_preferences != nullptr && completion.code == 0 && completion.data != nullptr)
                {
                    KyGamePreferences preferences;
                    m_preferences->LoadSaveSlotPreferences(reinterpret_cast<const char*>(completion.data),
                                                           completion.size, &preferences);
                }
                // Has to come before FillProfileInfo, which copies the validated label into the
                // summary and not the raw one.
                ConfigureLocalValidatedUserLabel(*profile);
                ApplyPostRunSteps(*profile);
                FillProfileInfo(profile, onlineId, summary);
                SetCachedProfileInfo(onlineId, entry.saveSlot, summary);
                ProfileSlotsCall(entry.callback, &summary, 0, 0);
            }
            else
            {
                if (profile != nullptr)
                    ApplyPostRunSteps(*profile);
                // With a null profile this yields the default summary, and it is cached although
                // the load failed. The next request for this slot is therefore answered from the
                // cache with that summary and error 0, without reading the file again.
                FillProfileInfo(nullptr, onlineId, summary);
                SetCachedProfileInfo(onlineId, entry.saveSlot, summary);
                ProfileSlotsCall(entry.callback, nullptr, int32_t(result[0]), int32_t(result[1]));
            }
            delete profile;
        }
        else if (entry.profileCode == -2)
        {
            const KyGameUserProfileInfo empty;
            ProfileSlotsCall(entry.callback, &empty, 0, 0);
        }
        else
            ProfileSlotsCall(entry.callback, nullptr, 1, 0);
        FreeLoadData(entry.profileData, entry.profileSize);
        break;
    }
    case 100 + kDeleteProfileBySlot:
        if (removal.localSlot == -1)
            break;
        if (userGone || !StartDelete(5, slot, removal.saveSlot, GetProfileFileName(removal.saveSlot).CStr()))
        {
            const tDoneCallback callback = removal.callback;
            removal = tDeleteEntry();
            ProfileSlotsCall(callback, false);
        }
        break;
    case 5:
    {
        if (removal.localSlot == -1)
            break;
        const tDeleteEntry entry = removal;
        // The cached summary is dropped only when the file is really gone; after a failed delete
        // it still describes what is in storage.
        if (completion.code == 0)
        {
            const uint64_t onlineId = GetOnlineIdOfUser(slot);
            for (tSlotCache& cache : m_caches)
            {
                // The cache holds kSaveSlots summaries per user, while a request may name a higher
                // slot, so the range test must stand before the array access. The lower bound was
                // checked when the deletion was requested.
                if (cache.used && cache.onlineId == onlineId && entry.saveSlot < kSaveSlots && cache.valid[entry.saveSlot])
                {
                    cache.valid[entry.saveSlot] = false;
                    cache.lastUpdate = uint64_t(Now());
                }
            }
        }
        // The follow-up request fills this same entry again, so it has to be cleared before the
        // call and never after it. The values needed are taken from the local copy, as removal
        // refers to the array element itself.
        removal = tDeleteEntry();
        if (!RequestDeleteSaveSlotPreferencesBySlot(entry.saveSlot, slot, entry.callback))
        {
            m_saveStatus[slot] = -7;
            ProfileSlotsCall(entry.callback, false);
        }
        break;
    }
    case 100 + kDeleteSaveSlotPreferencesBySlot:
        if (removal.localSlot == -1)
            break;
        if (userGone ||
            !StartDelete(8, slot, removal.saveSlot, GetSaveSlotPreferencesFileName(removal.saveSlot).CStr()))
        {
            const tDoneCallback callback = removal.callback;
            removal = tDeleteEntry();
            ProfileSlotsCall(callback, false);
        }
        break;
    case 8:
    {
        if (removal.localSlot == -1)
            break;
        const tDoneCallback callback = removal.callback;
        removal = tDeleteEntry();
        ProfileSlotsCall(callback, completion.code == 0);
        break;
    }
    case 100 + kLoadProfileBySlot:
        if (label.localSlot == -1)
            break;
        if (userGone || !StartLoad(9, slot, label.saveSlot, GetProfileFileName(label.saveSlot).CStr(), true))
        {
            const tDoneCallback callback = label.callback;
            label = tLabelEntry();
            ProfileSlotsCall(callback, false);
        }
        break;
    case 9:
    {
        // Without an entry there is neither a text to apply nor a caller to tell, so the loaded
        // data is ignored.
        if (label.localSlot == -1)
        {
            KyLog(kLogError, g_logChannelDefault,
                  "KyGameUserProfileManager::ProcessSaveEditableProfileInfoBySlotIndexStep1Complete",
                  "Failed to load profile before saving profile info");
            break;
        }
        // This pointer owns the profile until m_pendingCopy takes it over. In every other case it
        // is deleted below, where a null from a failed load is harmless.
        KyGameUserProfile* profile = nullptr;
        if (completion.code == 0 && completion.data != nullptr)
        {
            profile = KyGameUserProfile::Create(m_tickSource, m_preferences);
            uint32_t result[2] = {};
            if (profile != nullptr &&
                !KyGameUserProfile::LoadFromBuffer(reinterpret_cast<const char*>(completion.data), completion.size,
                                                   profile, result))
            {
                delete profile;
                profile = nullptr;
            }
        }
        // The pending text and copy are taken only as a profile save takes
        // them: never while another save holds them.
        if (profile != nullptr && m_pendingText == nullptr && m_pendingCopy == nullptr && IsWriterReady())
        {
            KyLog(kLogStatus, g_logChannelDefault, "KyGameUserProfileManager::ApplyEditableProfileInfo",
                  "Treating user label as valid since this was edited by a local user");
            // All three values must agree: the user's text, its validated form, and the cached
            // validated text stored with the hash of that same text.
            profile->SetUserLabel(label.label.CStr());
            profile->SetValidatedUserLabel(label.label.CStr());
            profile->SetCachedValidatedUserLabel(KyHash::Compute(label.label.CStr()), label.label.CStr());
            m_pendingText = std::make_unique<KyStringFixed<0>>();
            // Ownership passes to m_pendingCopy here, so this path leaves through its own break
            // and must not reach the delete below.
            m_pendingCopy.reset(profile);
            // The label entry stays occupied while the write runs. Step 10 needs it for the
            // previous state, the slot number and the callback, and until then further label edits
            // for this user are refused.
            m_profileState[slot] = 2;
            tRequest request{kWriteProfile, slot};
            // The write goes to the slot the label was requested for, which need not be the slot
            // the user is playing.
            request.writeSlot = label.saveSlot;
            request.writeFlags = 0;
            request.saveSlot = label.saveSlot;
            Queue(request);
            break;
        }
        delete profile;
        const tDoneCallback callback = label.callback;
        label = tLabelEntry();
        ProfileSlotsCall(callback, false);
        break;
    }
    case 10:
    {
        // Comes before the entry check, so it happens for every completion of this kind, even if
        // no label edit is waiting for one.
        FreePendingText();
        if (label.localSlot == -1)
            break;
        const tLabelEntry entry = label;
        label = tLabelEntry();
        m_profileState[slot] = entry.previousState;
        m_saveStatus[slot] = completion.code == 0 ? 0 : -3;
        if (completion.code == 0)
        {
            if (KyGameUserProfile* own = LocalProfile(slot))
                own->SetPlayTimeReference(Now());
            const uint64_t onlineId = GetOnlineIdOfUser(slot);
            for (tSlotCache& cache : m_caches)
            {
                if (cache.used && cache.onlineId == onlineId && entry.saveSlot < kSaveSlots && cache.valid[entry.saveSlot])
                {
                    // Just the label is patched in the cached summary; its other fields keep the
                    // values from when it was filled. A slot with no valid summary is left alone
                    // and will show the new label once it is loaded.
                    cache.infos[entry.saveSlot].label = entry.label;
                    cache.lastUpdate = uint64_t(Now());
                }
            }
        }
        // The caller learns whether the label reached storage.
        ProfileSlotsCall(entry.callback, completion.code == 0);
        break;
    }
    default:
        break;
    }
}

// --- Summaries and their cache ------------------------------------------------

void KyGameUserProfileManager::FillProfileInfo(const KyGameUserProfile* constProfile, uint64_t onlineId,
                                               KyGameUserProfileInfo& out)
{
    // The reset also empties the palette list, which is appended to further down.
    // RefreshCachedSummary passes in a summary that is already filled, and without the reset its
    // palettes would be listed twice.
    out = KyGameUserProfileInfo();
    if (constProfile == nullptr)
        return;
    // The inventory lookups are not const; nothing is changed.
    KyGameUserProfile& profile = const_cast<KyGameUserProfile&>(*constProfile);
    out.empty = false;
    out.saveIdentifier = profile.m_uuid;
    out.ownerOnlineId = onlineId;
    KyUtilTime::ConvertPosixTimeToLocalDateTimeString(out.creationTimeText, time_t(profile.GetCreationTime()));
    KyUtilTime::ConvertPosixTimeToLocalDateTimeString(out.saveTimeText, time_t(profile.GetSaveTime()));
    out.totalPlayTime = uint64_t(profile.GetTotalPlayTime());
    out.levelSeconds = uint64_t(profile.GetLevelSeconds());
    out.saveTime = uint64_t(profile.GetSaveTime());
    out.performanceLevel = profile.m_lifetimeScoreLevel;
    out.profileVersionFlags = int32_t(profile.m_profileVersionFlags);
    KyInventory& inventory = profile.GetInventory();
    const KyEquippedItems& equipped = profile.GetEquippedItems();
    // For the hat, gun, relic and equipped palette, an id that is not found in the inventory
    // leaves the default value in the summary.
    if (const KyInventoryItem* hat = inventory.FindHat(equipped.GetHatId()))
        out.equippedHat = int32_t(hat->AsHat()->hatId);
    if (const KyInventoryItem* gun = inventory.FindGun(equipped.GetGunId()))
        out.equippedGun = gun->AsGun()->name;
    if (const KyInventoryItem* relic = inventory.FindRelic(equipped.GetRelicId()))
        out.equippedRelic = int32_t(relic->AsRelic()->relicId);
    // The first null ends the list. With three palettes, indices 0 to 2 are added and index 3
    // stops the loop.
    for (int32_t i = 0; KyInventoryItem* palette = inventory.GetPaletteItem(i); ++i)
        out.palettes.push_back(palette->AsPalette()->name);
    if (const KyInventoryItem* palette = inventory.FindPalette(equipped.GetPaletteId()))
        out.equippedPalette = palette->AsPalette()->name;
    out.difficultyCategory = int32_t(profile.GetDifficultyCategory());
    out.permadeathMode = int32_t(profile.m_permadeathMode);
    out.tokenState = profile.m_tokenState;
    out.label = profile.GetValidatedUserLabel();
}

// Copies the summary out, so changes to the copy do not reach the cache until they are stored with
// SetCachedProfileInfo. On false, out is left as it was.
bool KyGameUserProfileManager::GetCachedProfileInfo(uint64_t onlineId, int32_t saveSlot,
                                                    KyGameUserProfileInfo& out) const
{
    if (saveSlot < 0 || saveSlot >= kSaveSlots)
        return false;
    for (const tSlotCache& cache : m_caches)
    {
        if (cache.used && cache.onlineId == onlineId && cache.valid[saveSlot])
        {
            out = cache.infos[saveSlot];
            return true;
        }
    }
    return false;
}

void KyGameUserProfileManager::SetCachedProfileInfo(uint64_t onlineId, int32_t saveSlot,
                                                    const KyGameUserProfileInfo& info)
{
    if (saveSlot < 0 || saveSlot >= kSaveSlots)
        return;
    // The target is chosen in three passes: the user's own cache, then the first unused one, then
    // the one updated longest ago. The first pass has to finish before an unused cache is
    // considered, or one user could end up with two.
    tSlotCache* target = nullptr;
    for (tSlotCache& cache : m_caches)
    {
        if (cache.used && cache.onlineId == onlineId)
            target = &cache;
    }
    for (tSlotCache& cache : m_caches)
    {
        if (target == nullptr && !cache.used)
            target = &cache;
    }
    if (target == nullptr)
    {
        // With update times 50, 20 and 90 the second cache is taken over. On equal times the
        // earlier one goes, as the comparison is strict. It is then reset as a whole, so no
        // summary of the former user stays valid under the new online id.
        target = &m_caches[0];
        for (tSlotCache& cache : m_caches)
        {
            if (cache.lastUpdate < target->lastUpdate)
                target = &cache;
        }
        *target = tSlotCache();
    }
    target->used = true;
    target->onlineId = onlineId;
    target->infos[saveSlot] = info;
    target->valid[saveSlot] = true;
    target->lastUpdate = uint64_t(Now());
}

// Brings the cache in line with a profile held in memory. The summary is found by the save's
// identifier, not by slot number, and refilled in place; if the user has none for this save, a new
// one is stored under the user's current save slot.
void KyGameUserProfileManager::RefreshCachedSummary(int32_t localSlot, KyGameUserProfile& profile)
{
    const uint64_t onlineId = GetOnlineIdOfUser(localSlot);
    for (tSlotCache& cache : m_caches)
    {
        if (!cache.used || cache.onlineId != onlineId)
            continue;
        for (int32_t s = 0; s < kSaveSlots; ++s)
        {
            if (cache.valid[s] && cache.infos[s].saveIdentifier == profile.m_uuid)
            {
                FillProfileInfo(&profile, onlineId, cache.infos[s]);
                cache.lastUpdate = uint64_t(Now());
                return;
            }
        }
    }
    // The search above goes by online id, but the fallback indexes m_saveSlots, so the slot has to
    // be valid from here on.
    if (!IsLocalSlot(localSlot))
        return;
    ApplyPostRunSteps(profile);
    KyGameUserProfileInfo summary;
    FillProfileInfo(&profile, onlineId, summary);
    SetCachedProfileInfo(onlineId, m_saveSlots[localSlot], summary);
}

// --- Labels -------------------------------------------------------------------

void KyGameUserProfileManager::ConfigureLocalValidatedUserLabel(KyGameUserProfile& profile)
{
    const char* const function = "KyGameUserProfileManager::ConfigureLocalValidatedUserLabel";
    KyLog(kLogStatus, g_logChannelDefault, function,
          "Setting validated user label for local profile (not a remote sync profile)");
    KyLog(kLogStatus, g_logChannelDefault, function, "unvalidated and validated label='%s'", profile.GetUserLabel());
    // The text is copied first, so that the two setters and the hash work from the same string
    // whatever the setters change inside the profile. The user's own text is accepted unchanged as
    // its validated form.
    const KyStringFixed<64> label(profile.GetUserLabel());
    profile.SetValidatedUserLabel(label.CStr());
    profile.SetCachedValidatedUserLabel(KyHash::Compute(label.CStr()), label.CStr());
}

// Applies a validated label to the cached summary of the slot the user is playing; the profile
// itself is not changed here. If that slot has no cached summary there is nothing to correct and
// the label is ignored.
void KyGameUserProfileManager::HandleValidateUserLabel(int32_t gameUserIndex, const char* label)
{
    if (m_users == nullptr || label == nullptr)
        return;
    KyGameUser* user = m_users->FindActiveGameUser(gameUserIndex);
    if (user == nullptr || user->m_profile == nullptr || user->GetPlatformUser() == nullptr)
        return;
    const int32_t localSlot = m_users->GetLocalSlotOfUser(user);
    if (!IsLocalSlot(localSlot))
        return;
    const int32_t saveSlot = m_saveSlots[localSlot];
    const uint64_t onlineId = user->GetPlatformUser()->GetSteamId();
    KyGameUserProfileInfo summary;
    if (!GetCachedProfileInfo(onlineId, saveSlot, summary))
        return;
    KyLog(kLogStatus, g_logChannelDefault, "KyGameUserProfileManager::HandleValidateUserLabelMessage",
          "User label was validated: setting slot %d label to %s", saveSlot, label);
    // An unchanged label is not stored again, which also keeps the cache's update time, and with
    // it the choice of which cache to replace, unaffected.
    if (!summary.label.EqualsCString(label))
    {
        summary.label = label;
        SetCachedProfileInfo(onlineId, saveSlot, summary);
    }
}

// --- Remembered palettes --------------------------------------------------------

void KyGameUserProfileManager::RememberUserPalettes(const KyUuid& saveIdentifier,
                                                    const std::vector<KyStringFixed<64>>& palettes,
                                                    const char* equippedPalette)
{
    if (!saveIdentifier.IsValid())
        return;
    // A save that is already known has its record replaced, which keeps one record per identifier.
    for (tRememberedPalettes& record : m_palettes)
    {
        if (record.saveIdentifier == saveIdentifier)
        {
            record.palettes = palettes;
            record.equipped = equippedPalette != nullptr ? equippedPalette : "";
            return;
        }
    }
    // When the list is full a new save is ignored and no older record makes room for it. Saves
    // already in the list can still be updated, and ForgetUserPalettes frees a place.
    if (int32_t(m_palettes.size()) < kMaxRememberedPalettes)
        m_palettes.push_back({saveIdentifier, palettes, KyStringFixed<64>(equippedPalette != nullptr ? equippedPalette : "")});
}

void KyGameUserProfileManager::ForgetUserPalettes(const KyUuid& saveIdentifier)
{
    if (!saveIdentifier.IsValid())
        return;
    for (auto it = m_palettes.begin(); it != m_palettes.end(); ++it)
    {
        if (it->saveIdentifier == saveIdentifier)
        {
            // Erasing invalidates the iterator, so the loop must end here. One removal is enough,
            // because RememberUserPalettes keeps identifiers unique.
            m_palettes.erase(it);
            return;
        }
    }
}

// Lists the palettes of all remembered saves without repeats, in order of first appearance:
// records with A, B and B, C give A, B, C.
void KyGameUserProfileManager::GetRememberedPaletteNames(std::vector<KyStringFixed<64>>& out) const
{
    out.clear();
    for (const tRememberedPalettes& record : m_palettes)
    {
        for (const KyStringFixed<64>& name : record.palettes)
        {
            bool known = false;
            for (const KyStringFixed<64>& listed : out)
                known = known || (listed.Length() == name.Length() && listed == name);
            if (!known)
                out.push_back(name);
        }
    }
}

// Repeats are kept here: two saves with the same palette equipped list it twice. Records without
// an equipped palette are skipped, so a position in the result does not identify a record.
void KyGameUserProfileManager::GetRememberedEquippedPaletteNames(std::vector<KyStringFixed<64>>& out) const
{
    out.clear();
    for (const tRememberedPalettes& record : m_palettes)
    {
        if (!record.equipped.IsEmpty())
            out.push_back(record.equipped);
    }
}
