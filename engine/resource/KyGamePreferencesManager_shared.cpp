// Per-user preferences records and the shared record computed from the local
// players' records.
#include <cstddef>
#include <cstring>

#include "engine/core/KyAssert.h"
#include "engine/resource/KyGamePreferencesManager.h"

namespace
{
// True for the kinds that copy or combine one byte; the other two kinds move four. The width has
// to match the field, since a four-byte copy over an 8-bit setting would also overwrite its three
// neighbours.
bool IsByteRule(int32_t kind)
{
    return kind == KyGamePreferencesManager::kRuleFirstByte || kind == KyGamePreferencesManager::kRuleAll ||
           kind == KyGamePreferencesManager::kRuleAny;
}

// The offset is not checked: it must come from offsetof on a one-byte field of the record, as in
// the rule table.
uint8_t& ByteAt(KyGamePreferences* record, uint32_t offset)
{
    return *(reinterpret_cast<uint8_t*>(record) + offset);
}

// 32-bit fields (floats and the subtitles word) are copied as bits.
void CopyWord(KyGamePreferences* to, const KyGamePreferences* from, uint32_t offset)
{
    // memcpy keeps the exact bit pattern, so one path serves floats and integers without reading a
    // field through the wrong type.
    std::memcpy(reinterpret_cast<char*>(to) + offset, reinterpret_cast<const char*>(from) + offset, 4);
}
}  // namespace

void KyGamePreferencesManager::BuildSharedRules()
{
    // The row order is the index order of GetSharedSettingRule. The row count has to equal
    // kSharedRuleCount: extra rows do not compile, while missing ones would become default rules
    // that copy the byte at offset 0.
    const SharedSettingRule rules[kSharedRuleCount] = {
        {kRuleFirstWord, offsetof(KyGamePreferences, m_textScrollSpeed), -1},
        {kRuleAll, offsetof(KyGamePreferences, m_gore), -1},
        {kRuleFirstByte, offsetof(KyGamePreferences, m_glowIgnoresZoom), -1},
        {kRuleFirstByte, offsetof(KyGamePreferences, m_stationaryMount), -1},
        {kRuleAll, offsetof(KyGamePreferences, m_lockCursorToWindow), -1},
        {kRuleFirstByte, offsetof(KyGamePreferences, m_useMovingPlayerHud), -1},
        {kRuleFirstWord, offsetof(KyGamePreferences, m_sfxVolume), -1},
        {kRuleFirstWord, offsetof(KyGamePreferences, m_dialogVolume), -1},
        {kRuleFirstWord, offsetof(KyGamePreferences, m_narratorVolume), -1},
        {kRuleFirstWord, offsetof(KyGamePreferences, m_uiVolume), -1},
        {kRuleFirstWord, offsetof(KyGamePreferences, m_videoVolume), -1},
        {kRuleFirstWord, offsetof(KyGamePreferences, m_musicVolume), -1},
        {kRuleAny, offsetof(KyGamePreferences, m_muteWhenOutOfFocus), -1},
        {kRuleSubtitles, offsetof(KyGamePreferences, m_subtitles), -1},
        {kRuleFirstWord, offsetof(KyGamePreferences, m_viewportAdjustPadLeft), -1},
        {kRuleFirstWord, offsetof(KyGamePreferences, m_viewportAdjustPadTop), -1},
        {kRuleFirstWord, offsetof(KyGamePreferences, m_viewportAdjustPadRight), -1},
        {kRuleFirstWord, offsetof(KyGamePreferences, m_viewportAdjustPadBottom), -1},
        {kRuleAny, offsetof(KyGamePreferences, m_streamFriendlyMusic), -1},
        {kRuleAny, offsetof(KyGamePreferences, m_hideJoinCode), -1},
        {kRuleAll, offsetof(KyGamePreferences, m_textChatEnabled), -1},
        {kRuleAll, offsetof(KyGamePreferences, m_textAllPlayerChatEnabled), -1},
        {kRuleAll, offsetof(KyGamePreferences, m_pushToTalk), -1},
        {kRuleAll, offsetof(KyGamePreferences, m_voiceChatEnabled), -1},
        {kRuleFirstWord, offsetof(KyGamePreferences, m_voiceChatVolume), -1},
    };
    for (uint32_t i = 0; i < kSharedRuleCount; ++i)
        m_rules[i] = rules[i];
}

bool KyGamePreferencesManager::SetUserPreferences(uint64_t id, const KyGamePreferences* record)
{
    if (id == 0 || record == nullptr)
        return false;
    // Entries are never removed, so the records handed out stay valid.
    m_users[id] = *record;
    // Listeners get the caller's record, not the stored copy. They run after the map is updated
    // but before the recompute, so the shared record still holds its previous values during this
    // event.
    m_userSetEvents.Invoke(id, record);
    RecomputeSharedPreferences();
    return true;
}

KyGamePreferences* KyGamePreferencesManager::GetUserPreferences(uint64_t id)
{
    // The play mode is tested before the id, so in mode 1 even id 0 or an unknown id gets the
    // single-user record.
    if (m_host != nullptr && m_host->GetPlayMode() == 1)
        return &m_singleUser;
    return FindUserPreferences(id);
}

KyGamePreferences* KyGamePreferencesManager::FindUserPreferences(uint64_t id)
{
    if (id == 0)
        return nullptr;
    // find() rather than operator[], which would insert a default record for an unknown id and
    // make that user count as having one.
    auto it = m_users.find(id);
    return it == m_users.end() ? nullptr : &it->second;
}

bool KyGamePreferencesManager::HasPlatformUserOrSession(const KyGameUserBase* user) const
{
    // Needs a non-null m_host; callers check it first. The id is only a by-product here, as either
    // a platform id or a session index of 0 or more is enough.
    uint64_t id = 0;
    return m_host->GetPlatformUserId(user, id) || m_host->GetSessionPlayerIndex(user) >= 0;
}

KyGamePreferences* KyGamePreferencesManager::GetPreferencesOfUser(const KyGameUserBase* user)
{
    // The null tests come first because the later calls use m_host. A negative local slot marks a
    // user who is not local, so such players get no record here.
    if (m_host == nullptr || user == nullptr || !HasPlatformUserOrSession(user) ||
        m_host->GetLocalSlotOfUser(user) < 0)
        return nullptr;
    uint64_t id = 0;
    // A user who passed the test above by session index alone stops here, even in play mode 1.
    if (!m_host->GetPlatformUserId(user, id))
        return nullptr;
    if (m_host->GetPlayMode() == 1)
        return &m_singleUser;
    return FindUserPreferences(id);
}

KyGamePreferences* KyGamePreferencesManager::GetActiveUserPreferences(int32_t index)
{
    return m_host ? GetPreferencesOfUser(m_host->GetActiveGameUser(index)) : nullptr;
}

KyGamePreferences* KyGamePreferencesManager::GetGameUserPreferences(int32_t index)
{
    KyGamePreferences* record = GetActiveUserPreferences(index);
    // All callers without a record get a pointer to the same fallback object, so a write through
    // it shows up for every one of them.
    return record ? record : &m_fallback;
}

KyGamePreferences* KyGamePreferencesManager::GetLocalUserPreferences(int32_t slot)
{
    return m_host ? GetPreferencesOfUser(m_host->GetLocalGameUser(slot)) : nullptr;
}

KyGamePreferences* KyGamePreferencesManager::GetLocalUserPreferencesOrDefault(int32_t slot)
{
    KyGamePreferences* record = GetLocalUserPreferences(slot);
    return record ? record : &m_fallback;
}

void KyGamePreferencesManager::SetSharedSettingOwner(int32_t ownerSlot, uint32_t offset, int32_t firstKind,
                                                     int32_t lastKind)
{
    // Relies on the numeric order of SharedRuleKind: the byte form passes 0 to 2, so an owner set
    // at the offset of m_gore (kind 1) matches, while the word form (3 to 3) skips it. The new
    // owner takes effect at the next recompute.
    for (SharedSettingRule& rule : m_rules)
        if (rule.m_kind >= firstKind && rule.m_kind <= lastKind && rule.m_offset == offset)
            rule.m_owner = ownerSlot;
}

void KyGamePreferencesManager::SetSharedSettingOwnerSubtitles(int32_t ownerSlot, uint32_t offset)
{
    SetSharedSettingOwner(ownerSlot, offset, kRuleSubtitles, kRuleSubtitles);
}

void KyGamePreferencesManager::SetSharedSettingOwnerWord(int32_t ownerSlot, uint32_t offset)
{
    SetSharedSettingOwner(ownerSlot, offset, kRuleFirstWord, kRuleFirstWord);
}

void KyGamePreferencesManager::SetSharedSettingOwnerByte(int32_t ownerSlot, uint32_t offset)
{
    SetSharedSettingOwner(ownerSlot, offset, kRuleFirstByte, kRuleAny);
}

KyGameUserBase* KyGamePreferencesManager::FindFirstLocalUser() const
{
    // Slots are tried in ascending order and empty ones skipped, so with slot 0 empty and slot 1
    // filled, the user in slot 1 supplies the first-user settings.
    const int32_t count = m_host->GetNumLocalUsers();
    for (int32_t slot = 0; slot < count; ++slot)
    {
        KyGameUserBase* user = m_host->GetLocalGameUser(slot);
        if (user != nullptr && HasPlatformUserOrSession(user))
            return user;
    }
    return nullptr;
}

// Tries the owner first, then the combining rules, then the first local user. Where no usable
// record is found, the shared field keeps its previous value. m_host must be set.
void KyGamePreferencesManager::ComputeSharedSetting(SharedSettingRule& rule)
{
    const bool byteRule = IsByteRule(rule.m_kind);
    // The record a game user's settings come from for the shared record.
    auto recordOf = [this](const KyGameUserBase* user) -> KyGamePreferences* {
        // Mode 1 is answered before the platform id is asked for, so a user known only by a
        // session index still maps to the single-user record here.
        if (m_host->GetPlayMode() == 1)
            return &m_singleUser;
        uint64_t id = 0;
        return m_host->GetPlatformUserId(user, id) ? GetUserPreferences(id) : nullptr;
    };

    if (rule.m_owner != -1)
    {
        // An owner applies only while the slot is occupied. Once it is found empty the owner is
        // cleared for good, so a player who later takes that slot does not regain the setting
        // until an owner is set again.
        if (KyGameUserBase* owner = m_host->GetLocalGameUser(rule.m_owner))
        {
            uint64_t id = 0;
            KyGamePreferences* record = m_host->GetPlatformUserId(owner, id) ? recordOf(owner) : nullptr;
            if (record != nullptr)
            {
                if (byteRule)
                    ByteAt(&m_shared, rule.m_offset) = ByteAt(record, rule.m_offset);
                else
                    CopyWord(&m_shared, record, rule.m_offset);
            }
            // Returns even when the owner has no record: the rule does not step in while the slot
            // is occupied.
            return;
        }
        // The owner's slot is empty: back to the rule.
        rule.m_owner = -1;
    }

    if (rule.m_kind == kRuleAll || rule.m_kind == kRuleAny)
    {
        bool anyLocal = false;
        // Neutral starting values for the two folds. With local values 1 and 0 plus a user without
        // a record, all ends false and any true, so kRuleAll stores 0 and kRuleAny stores 1.
        bool all = true;
        bool any = false;
        const int32_t count = m_host->GetNumLocalUsers();
        for (int32_t index = 0; index < count; ++index)
        {
            KyGameUserBase* user = m_host->GetActiveGameUser(index);
            if (user == nullptr || !HasPlatformUserOrSession(user) || m_host->GetLocalSlotOfUser(user) < 0)
                continue;
            // Set before the record is looked up, so when local users are found but none has a
            // record, kRuleAll stores 1 and kRuleAny stores 0.
            anyLocal = true;
            KyGamePreferences* record = recordOf(user);
            if (record == nullptr)
                continue;
            const bool set = ByteAt(record, rule.m_offset) != 0;
            all = all && set;
            any = any || set;
        }
        // With no local user found the field is left alone; otherwise the neutral values would be
        // stored as if players had chosen them.
        if (anyLocal)
            ByteAt(&m_shared, rule.m_offset) = (rule.m_kind == kRuleAll ? all : any) ? 1 : 0;
        return;
    }

    // Only the first local user is consulted. If that user has no record, the search does not move
    // on to the next one.
    KyGameUserBase* first = FindFirstLocalUser();
    KyGamePreferences* record = first ? recordOf(first) : nullptr;
    if (record == nullptr)
        return;
    if (byteRule)
        ByteAt(&m_shared, rule.m_offset) = ByteAt(record, rule.m_offset);
    else
        CopyWord(&m_shared, record, rule.m_offset);
}

void KyGamePreferencesManager::RecomputeSharedPreferences()
{
    KY_ASSERT_GAME_THREAD();
    // Taken before the rules run, because they write straight into m_shared and the old value
    // would be gone.
    const uint8_t gore = m_shared.m_gore;
    // Without a host the rules are skipped, but the changed event below still fires with the
    // record as it stands.
    if (m_host != nullptr)
        for (SharedSettingRule& rule : m_rules)
            ComputeSharedSetting(rule);
    // Listeners read the flag while the event runs.
    m_goreChanged = m_shared.m_gore != gore ? 1 : 0;
    m_sharedChangedEvents.Invoke(&m_shared);
    // Cleared once the listeners return, so a gore change from 1 to 0 is reported during this one
    // event and not to later readers.
    m_goreChanged = 0;
    if (m_host != nullptr)
    {
        // Sent on each recompute, changed or not, and after the listeners have run.
        m_host->SetVoiceChatEnabled(m_shared.m_voiceChatEnabled != 0);
        m_host->SetPushToTalk(m_shared.m_pushToTalk != 0);
    }
}

void KyGamePreferencesManager::SubscribeToUserEvents()
{
    // SetManagers has to come first: without a host nothing is subscribed. Each list is tested
    // separately because the host may return null for it.
    if (m_host == nullptr)
        return;
    if (KyGameUserEventList* events = m_host->GetUserChangedEvents())
        events->Add(&KyGamePreferencesManager::OnGameUserChangedEvent, this);
    if (KyGameUserEventList* events = m_host->GetPlayerJoinedEvents())
        events->Add(&KyGamePreferencesManager::OnPlayerJoinedEvent, this);
    if (KyGameUserEventList* events = m_host->GetPlayerLeavingEvents())
        events->Add(&KyGamePreferencesManager::OnPlayerLeavingEvent, this);
    if (KyGameUserEventList* events = m_host->GetPlayerLeftEvents())
        events->Add(&KyGamePreferencesManager::OnPlayerLeftEvent, this);
}

void KyGamePreferencesManager::UnsubscribeFromUserEvents()
{
    // Passes the same function and object pairs that were added. The lists hold a plain pointer to
    // this manager, so this must run before it is destroyed and while the same host is set.
    if (m_host == nullptr)
        return;
    if (KyGameUserEventList* events = m_host->GetUserChangedEvents())
        events->Remove(&KyGamePreferencesManager::OnGameUserChangedEvent, this);
    if (KyGameUserEventList* events = m_host->GetPlayerJoinedEvents())
        events->Remove(&KyGamePreferencesManager::OnPlayerJoinedEvent, this);
    if (KyGameUserEventList* events = m_host->GetPlayerLeavingEvents())
        events->Remove(&KyGamePreferencesManager::OnPlayerLeavingEvent, this);
    if (KyGameUserEventList* events = m_host->GetPlayerLeftEvents())
        events->Remove(&KyGamePreferencesManager::OnPlayerLeftEvent, this);
}

void KyGamePreferencesManager::MuteIfListed(KyGameUserBase* user)
{
    // The mute list is keyed by the online id from the network player, not by the platform user id
    // that keys the preferences records.
    uint64_t onlineId = 0;
    bool isLocal = false;
    if (m_host->GetNetworkPlayer(user, onlineId, isLocal) && IsUserMuted(onlineId))
        m_host->SetPlayerMuting(onlineId, true);
}

void KyGamePreferencesManager::OnPlayerJoined(KyGameUserBase* user)
{
    if (m_host == nullptr || user == nullptr)
        return;
    // Someone who joins after the listed players were muted would be missed by that pass, so they
    // are checked here. Before it, ApplyMutedUsers covers them.
    if (m_mutingApplied)
        MuteIfListed(user);
    // Remote players do not contribute to the shared record, so only a local slot triggers a
    // recompute.
    if (m_host->GetLocalSlotOfUser(user) >= 0)
        RecomputeSharedPreferences();
}

void KyGamePreferencesManager::OnPlayerLeft(KyGameUserBase* user)
{
    if (m_host != nullptr && user != nullptr && m_host->GetLocalSlotOfUser(user) >= 0)
        RecomputeSharedPreferences();
}

// A changed user needs the same step as one who left: recompute if local, with no mute check.
void KyGamePreferencesManager::OnGameUserChanged(KyGameUserBase* user) { OnPlayerLeft(user); }

// The static handlers fit the plain callback signature; self is the manager pointer given to Add.
void KyGamePreferencesManager::OnPlayerJoinedEvent(void* self, KyGameUserBase* user)
{
    static_cast<KyGamePreferencesManager*>(self)->OnPlayerJoined(user);
}

// Nothing is done while a player is still leaving; the recompute waits for the left event.
void KyGamePreferencesManager::OnPlayerLeavingEvent(void*, KyGameUserBase*) {}

void KyGamePreferencesManager::OnPlayerLeftEvent(void* self, KyGameUserBase* user)
{
    static_cast<KyGamePreferencesManager*>(self)->OnPlayerLeft(user);
}

void KyGamePreferencesManager::OnGameUserChangedEvent(void* self, KyGameUserBase* user)
{
    static_cast<KyGamePreferencesManager*>(self)->OnGameUserChanged(user);
}
