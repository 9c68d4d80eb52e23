// A joining user's look at a save slot: the slot's preferences are read before
// the user takes the slot, so that a known slot can skip the save-slot menu.
#include "game/profile/KyGameUserProfileManager.h"

#include "engine/core/KyLog.h"
#include "game/profile/KyGameUserProfileManager_local.h"

bool KyGameUserProfileManager::RequestLoadSaveSlotPreferences(int32_t saveSlot, int32_t localSlot,
                                                              tSaveSlotPreferencesCallback done, void* context)
{
    if (!IsLocalSlot(localSlot) || saveSlot < 0 || saveSlot >= kSaveSlots ||
        m_joinPreferences[localSlot].saveSlot != -1 || LocalUser(localSlot) == nullptr)
        return false;
    m_joinPreferences[localSlot] = tJoinPreferencesEntry{saveSlot, done, context};
    tRequest request{kLoadJoinSaveSlotPreferences, localSlot};
    request.saveSlot = saveSlot;
    Queue(request);
    return true;
}

void KyGameUserProfileManager::DropSaveSlotPreferencesCallbacks()
{
    for (tJoinPreferencesEntry& entry : m_joinPreferences)
    {
        entry.done = nullptr;
        entry.context = nullptr;
    }
}

void KyGameUserProfileManager::ProcessJoinSaveSlotPreferences(tCompletion& completion)
{
    const int32_t slot = completion.localSlot;
    if (!IsLocalSlot(slot) || m_joinPreferences[slot].saveSlot != completion.saveSlot)
        return;
    const tJoinPreferencesEntry entry = m_joinPreferences[slot];
    m_joinPreferences[slot] = tJoinPreferencesEntry{};
    const int32_t error = completion.code == 0 ? 0 : (completion.code != 0 ? completion.code : -1);
    bool found = false;
    int32_t detail = 0;
    // A user who left meanwhile is told of a failure, so that nothing is
    // applied to the next user of the local slot.
    if (LocalUser(slot) == nullptr)
        detail = 1;
    else if (error == 0)
    {
        KyGamePreferences preferences;
        found = completion.data != nullptr && m_preferences != nullptr &&
                m_preferences->LoadSaveSlotPreferences(reinterpret_cast<const char*>(completion.data), completion.size,
                                                       &preferences);
        detail = found ? 0 : 1;
    }
    KyLog(kLogStatus, g_logChannelDefault, "KyGameUserProfileManager::ProcessJoinSaveSlotPreferences",
          "Save slot %d preferences for game user %d: %s", completion.saveSlot, slot, found ? "found" : "not found");
    if (entry.done != nullptr)
        entry.done(entry.context, found, false, error, detail);
}
