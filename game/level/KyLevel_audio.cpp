// The level's music, ambient sound, level type and entity messages.
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/data/KyGlobalSettings.h"
#include "game/level/KyLevel.h"
#include "game/level/KyLevelUtils.h"
#include "game/data/KyGameDesignData.h"
#include "game/profile/KyGameUserProfileEconomy.h"
#include "game/data/KyPerformanceScoreDataManager.h"

namespace
{
constexpr uint32_t kLevelAudioMsgRequestEnableLevelMusic = KyHash::Compute("RequestEnableLevelMusic");
constexpr uint32_t kLevelAudioMsgSetMusicSoundtrack = KyHash::Compute("SetMusicSoundtrack");
constexpr uint32_t kLevelAudioMsgAddOverrideSoundtrack = KyHash::Compute("AddOverrideSoundtrack");
constexpr uint32_t kLevelAudioMsgRemoveOverrideSoundtrack = KyHash::Compute("RemoveOverrideSoundtrack");
constexpr uint32_t kLevelAudioMsgLevelStart = KyHash::Compute("LevelStart");
constexpr uint32_t kLevelAudioMsgInformAdvanceToLevelSection = KyHash::Compute("InformAdvanceToLevelSection");
constexpr uint32_t kLevelAudioMsgApplyLevelModifier = KyHash::Compute("ApplyLevelModifier");
constexpr uint32_t kLevelAudioMsgGetLevelType = KyHash::Compute("GetLevelType");
constexpr uint32_t kLevelAudioMsgQueryCameraSettingsId = KyHash::Compute("QueryCurrentLevelCameraSettingsId");
constexpr uint32_t kLevelAudioMsgSetAmbientSoundParam = KyHash::Compute("SetAmbientSoundParam");
constexpr uint32_t kLevelAudioMsgSetPerformanceMultiplier =
    KyHash::Compute("SetMultiplayerPerformancePointMultiplier");
// The ids above are ones that HandleMessage compares against; from here on they are messages the
// level sends itself.
constexpr uint32_t kLevelAudioMsgQueryBossIndex = KyHash::Compute("QueryBossIndexDuringLevel");
constexpr uint32_t kLevelAudioMsgOnLevelTypeChanged = KyHash::Compute("OnLevelTypeChanged");
constexpr uint32_t kLevelAudioMsgPlayerStartLevel = KyHash::Compute("Player.StartLevel");
constexpr uint32_t kLevelAudioMsgResetNetworkingData = KyHash::Compute("ResetNetworkingData");
constexpr uint32_t kLevelAudioMsgClearOverridePlayerControl = KyHash::Compute("ClearOverridePlayerControl");
constexpr uint32_t kLevelAudioMsgSetEnemyCategoryBlacklist = KyHash::Compute("SetEnemyCategoryBlacklist");
constexpr uint32_t kLevelAudioMsgSetObjectivePlaylist = KyHash::Compute("SetObjectivePlaylist");

// The messages the level subscribes to, in subscription order.
constexpr uint32_t kLevelAudioSubscriptions[] = {
    kLevelAudioMsgRequestEnableLevelMusic, kLevelAudioMsgSetMusicSoundtrack,
    kLevelAudioMsgAddOverrideSoundtrack,   kLevelAudioMsgRemoveOverrideSoundtrack,
    kLevelAudioMsgLevelStart,              kLevelAudioMsgInformAdvanceToLevelSection,
    kLevelAudioMsgApplyLevelModifier,      kLevelAudioMsgGetLevelType,
    kLevelAudioMsgQueryCameraSettingsId,   kLevelAudioMsgSetAmbientSoundParam,
};

// Each player gets the whole sequence, in the order given, before the next player gets any of it.
// A new message is made for each send, so nothing one receiver writes into it reaches the next.
// The entity manager must not be null.
void LevelAudioSendToPlayers(KyEntityMgr* entities, const uint32_t* ids, int32_t idCount)
{
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    for (int32_t i = 0; i < players.count; ++i)
        for (int32_t k = 0; k < idCount; ++k)
        {
            KyEntityMessage message(ids[k]);
            entities->SendMsg(players.handles[i], message);
        }
}
}  // namespace

// The receiver is created even without an entity manager; it is then simply not subscribed to
// anything.
void KyLevel::CreateMessageReceiver()
{
    m_receiver = new KyEntityMessageReceiver<KyLevel>(this);
    if (m_entities != nullptr)
        for (uint32_t id : kLevelAudioSubscriptions)
            m_entities->SubscribeToMsg(m_receiver->GetHandle(), id);
}

// Undoes the subscriptions from the same table that made them, so the two can't drift apart.
// Without a receiver it does nothing, which makes a second call harmless.
void KyLevel::DestroyMessageReceiver()
{
    if (m_receiver.Get() == nullptr)
        return;
    if (m_entities != nullptr)
        for (uint32_t id : kLevelAudioSubscriptions)
            m_entities->UnSubscribeToMsg(m_receiver->GetHandle(), id);
    // The link back to the level is cut before the receiver is destroyed, so the receiver no
    // longer refers to this level from then on.
    m_receiver->SetOwner(nullptr);
    m_receiver->Destroy();
    m_receiver = nullptr;
}

KyEntity* KyLevel::GetMessageReceiver() const { return m_receiver.Get(); }

// Reads the payload by message id. Several messages carry two inputs, the first in the argument
// slot and the second in the result slot, so GetResult often fetches input here and not an answer.
// A payload that can't be used gives kMsgResultNotHandled and leaves the level's state as it was.
int32_t KyLevel::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kLevelAudioMsgRequestEnableLevelMusic)
        m_musicEnabled = 1;
    else if (id == kLevelAudioMsgSetMusicSoundtrack)
    {
        const char* name = message.GetArgument<const char*>();
        if (name == nullptr || name[0] == '\0')
            return kMsgResultNotHandled;
        // The result slot holds the soundtrack mode that goes with the name.
        SetMusicSoundtrack(name, message.GetResult<int32_t>());
    }
    else if (id == kLevelAudioMsgAddOverrideSoundtrack)
    {
        const KyLevelOverrideSoundtrack* track = message.GetResult<const KyLevelOverrideSoundtrack*>();
        // One slot exists: any other index is not ours to fill.
        if (message.GetArgument<int32_t>() != kLevelOverrideSoundtrackSlot0 || track == nullptr)
            return kMsgResultNotHandled;
        // The track is copied into the level, so the sender's object is needed only during the
        // call.
        m_overrideSoundtrack = *track;
        UpdateSoundtrack();
    }
    else if (id == kLevelAudioMsgRemoveOverrideSoundtrack)
    {
        if (message.GetArgument<int32_t>() != kLevelOverrideSoundtrackSlot0)
            return kMsgResultNotHandled;
        // Back to a default-constructed override; UpdateSoundtrack then decides again between
        // override and default.
        m_overrideSoundtrack = KyLevelOverrideSoundtrack();
        UpdateSoundtrack();
    }
    else if (id == kLevelAudioMsgLevelStart)
    {
        // The flag also unlocks the ambient sound, which UpdateAmbientSound refuses to start
        // before it is set.
        m_levelStarted = 1;
        if (m_entities != nullptr)
            LevelAudioSendToPlayers(m_entities, &kLevelAudioMsgPlayerStartLevel, 1);
    }
    else if (id == kLevelAudioMsgInformAdvanceToLevelSection)
        OnAdvanceToLevelSection();
    else if (id == kLevelAudioMsgApplyLevelModifier)
    {
        const KyLevelModifier* modifier = message.GetArgument<const KyLevelModifier*>();
        if (modifier == nullptr)
            return kMsgResultNotHandled;
        OnApplyLevelModifier(*modifier, message.GetResult<bool>());
    }
    else if (id == kLevelAudioMsgGetLevelType)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // The answer goes back through the argument slot of the same message.
        message.SetArgument<int32_t>(m_levelType);
    }
    else if (id == kLevelAudioMsgQueryCameraSettingsId)
    {
        // The argument is the address of the asker's string and is written through. A null address
        // is tolerated and the message still counts as handled.
        KyStringFixed<64>* out = message.GetArgument<KyStringFixed<64>*>();
        if (out != nullptr)
            *out = m_cameraSettingsId;
    }
    else if (id == kLevelAudioMsgSetAmbientSoundParam)
    {
        const char* name = message.GetArgument<const char*>();
        if (m_audio == nullptr || m_ambientHandle.IsNone() || name == nullptr)
            return kMsgResultNotHandled;
        // Reports separately whether the audio accepted the parameter: kMsgResultNoMatch means a
        // sound handle existed but setting the value on it failed.
        return m_audio->SetSoundParameter(m_ambientHandle, name, message.GetResult<float>()) ? kMsgResultHandled
                                                                                          : kMsgResultNoMatch;
    }
    else if (id == kLevelAudioMsgSetPerformanceMultiplier)
        m_performancePointMultiplier = message.GetArgument<float>();
    else
        return kMsgResultNotHandled;
    return kMsgResultHandled;
}

// Works out which soundtrack should apply and passes it to the audio if it differs from the
// current one. It only selects the playlist; UpdateMusic starts the playback.
void KyLevel::UpdateSoundtrack()
{
    const KyStringFixed<64>* name = &m_defaultSoundtrackName;
    int32_t mode = m_defaultSoundtrackMode;
    // The override needs both a name and a mode other than kLevelSoundTrackIgnored to win;
    // otherwise the default's name and mode are used together.
    if (!m_overrideSoundtrack.name.IsEmpty() && m_overrideSoundtrack.mode != kLevelSoundTrackIgnored)
    {
        name = &m_overrideSoundtrack.name;
        mode = m_overrideSoundtrack.mode;
    }
    if (*name == m_currentSoundtrackName && mode == m_currentSoundtrackMode)
        return;
    // Returning before the current name and mode are recorded keeps the change pending, so a later
    // call tries again once the audio has a soundtrack.
    if (m_audio == nullptr || !m_audio->HasSoundTrack())
        return;
    m_audio->SetGameplayPlaylist(name->CStr());
    if (mode == kLevelSoundTrackBossIndex)
    {
        // Subscribers write the index through the pointer to this local variable while the message
        // is being sent. If nobody answers, -1 is passed on.
        int32_t bossIndex = -1;
        if (m_entities != nullptr)
        {
            KyEntityMessage message(kLevelAudioMsgQueryBossIndex);
            message.SetArgument<int32_t*>(&bossIndex);
            m_entities->SendMsgToSubscribers(message);
        }
        m_audio->SetPlaylistBossIndex(bossIndex);
    }
    m_currentSoundtrackName = *name;
    m_currentSoundtrackMode = mode;
}

// Replaces the default soundtrack, with null treated as an empty name. An active override stays in
// force and hides the new default until it is removed.
void KyLevel::SetMusicSoundtrack(const char* name, int32_t mode)
{
    const char* text = name != nullptr ? name : "";
    // The old default must be compared before it is overwritten below. A change of mode alone also
    // stops the music, while setting the same pair again lets it play on.
    if (!m_defaultSoundtrackName.EqualsCString(text) || mode != m_defaultSoundtrackMode)
        if (m_audio != nullptr)
            m_audio->StopAllMusic(-1.0f);
    m_defaultSoundtrackName = text;
    m_defaultSoundtrackMode = mode;
    UpdateSoundtrack();
}

// Types 1 and 2 bring their own soundtrack. Other types leave the music alone, so going from 1 to
// 0 keeps "bonuslevel" as the default.
void KyLevel::SetLevelType(int32_t type)
{
    if (type == m_levelType)
        return;
    if (type == 1)
        SetMusicSoundtrack("bonuslevel", kLevelSoundTrackSequence);
    else if (type == 2)
        SetMusicSoundtrack("checkpointlevel", kLevelSoundTrackSequence);
    // Stored before the message goes out, so a subscriber that answers by asking for the level
    // type already gets the new one.
    m_levelType = type;
    if (m_entities != nullptr)
    {
        KyEntityMessage message(kLevelAudioMsgOnLevelTypeChanged);
        message.SetArgument<int32_t>(type);
        m_entities->SendMsgToSubscribers(message);
    }
}

// UpdateMusic uses this to enter a song in the list only once, however often it comes round.
bool KyLevel::HasPlayedSong(const char* name) const
{
    if (name == nullptr)
        return false;
    for (const KyStringFixed<64>& song : m_playedSongs)
        if (song.EqualsCString(name))
            return true;
    return false;
}

// Puts the clock, the step and the audio parameter back to 0 together, so the step count and what
// is heard stay in agreement. Without global settings nothing is changed.
void KyLevel::ResetMusicIntensity()
{
    const KyGlobalSettings* settings = KyLevelUtils::GetGlobalSettings();
    if (settings == nullptr)
        return;
    m_musicIntensityTime = 0.0f;
    m_musicIntensityStep = 0;
    if (!settings->m_musicParamName.IsEmpty() && m_audio != nullptr)
        m_audio->SetMusicParameter(settings->m_musicParamName.CStr(), 0.0f);
}

// Keeps the gameplay music running and raises its intensity over time. Pausing stops only the
// intensity clock: music that has ended is still restarted, because the pause is checked after
// that.
void KyLevel::UpdateMusic(float dt, bool paused)
{
    if (m_audio == nullptr || !m_audio->HasSoundTrack() || m_currentSoundtrackName.IsEmpty() ||
        m_currentSoundtrackMode == kLevelSoundTrackIgnored || m_musicEnabled == 0 || m_audioSuspended != 0)
        return;
    if (!m_audio->IsGameplayMusicPlaying())
    {
        m_audio->PlayGameplayMusic();
        // The song name is asked for after playback has started, since that is when the song to be
        // recorded is known.
        const char* song = m_audio->GetCurrentSongName();
        if (song != nullptr && song[0] != '\0' && !HasPlayedSong(song))
            m_playedSongs.emplace_back(song);
    }
    const KyGlobalSettings* settings = KyLevelUtils::GetGlobalSettings();
    if (paused || settings == nullptr)
        return;
    // The times are measured from the last reset, not from the previous step. With times 30 and 60
    // the parameter becomes 1 at 30 and 2 at 60. At most one step is taken per call, so a long dt
    // that passes both needs a second call to reach 2.
    m_musicIntensityTime += dt;
    const std::vector<float>& times = settings->m_musicParamTimes;
    if (!settings->m_musicParamName.IsEmpty() && m_musicIntensityStep < int32_t(times.size()) &&
        m_musicIntensityTime >= times[size_t(m_musicIntensityStep)])
    {
        ++m_musicIntensityStep;
        m_audio->SetMusicParameter(settings->m_musicParamName.CStr(), float(m_musicIntensityStep));
    }
}

// Meant to be called repeatedly: each call compares the wanted ambient sound with the state of the
// handle and stops, forgets or starts a sound as needed.
void KyLevel::UpdateAmbientSound()
{
    if (m_audio == nullptr || !m_audio->HasAmbientAudio())
        return;
    // An empty name means silence, so a running sound is stopped and its handle cleared.
    if (m_ambientSoundName.IsEmpty())
    {
        if (!m_ambientHandle.IsNone())
            m_audio->StopSound(m_ambientHandle);
        m_ambientHandle = IKyLevelAudio::Handle();
        return;
    }
    // A sound that has ended leaves an outdated handle. Clearing it lets the code below start a
    // new pick from the bank in the same call.
    if (!m_ambientHandle.IsNone() && !m_audio->IsSoundPlaying(m_ambientHandle))
        m_ambientHandle = IKyLevelAudio::Handle();
    // Suspended audio or a level not yet started only prevents a new start; a sound already
    // playing is left alone.
    if (!m_ambientHandle.IsNone() || m_audioSuspended != 0 || m_levelStarted == 0)
        return;
    const char* sound = m_audio->PickSoundInBank(m_ambientSoundName.CStr());
    if (sound == nullptr)
        return;
    m_ambientHandle = m_audio->PlayManagedSound(sound);
    // The parameters belong to a single playing sound, so they have to be set again on every new
    // handle.
    for (const KyLevelAmbientParam& param : m_ambientParams)
        m_audio->SetSoundParameter(m_ambientHandle, param.name.CStr(), param.value);
}

void KyLevel::SetAmbientParams(const std::vector<KyLevelAmbientParam>& params)
{
    // Assigning the list to itself is skipped. New values aren't sent to a sound that is already
    // playing; they take effect when UpdateAmbientSound starts the next one.
    if (&params != &m_ambientParams)
        m_ambientParams = params;
}

void KyLevel::OnAdvanceToLevelSection()
{
    m_levelStarted = 1;
    if (m_entities == nullptr)
        return;
    // The order matters to each player: networking data is reset and the control override cleared
    // before the level start arrives. A plain LevelStart message sends only the last of the three.
    static constexpr uint32_t kIds[] = {kLevelAudioMsgResetNetworkingData, kLevelAudioMsgClearOverridePlayerControl,
                                        kLevelAudioMsgPlayerStartLevel};
    LevelAudioSendToPlayers(m_entities, kIds, 3);
}

// The message carries only the address of the caller's list, so the list must stay valid during
// the send, and a receiver that needs it later has to copy it.
void KyLevel::SendEnemyCategoryBlacklist(const std::vector<uint32_t>& categories)
{
    KyEntityMessage message(kLevelAudioMsgSetEnemyCategoryBlacklist);
    message.SetArgument<const std::vector<uint32_t>*>(&categories);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
}

void KyLevel::SendSetObjectivePlaylist(const char* name, uint32_t seed, int32_t valueA, int32_t valueB)
{
    KyLevelSetObjectivePlaylistStruct payload;
    // A null name is sent as an empty one, so the payload's string is never assigned from null.
    payload.name = name != nullptr ? name : "";
    payload.valueA = valueA;
    payload.valueB = valueB;
    payload.seed = seed;
    KyEntityMessage message(kLevelAudioMsgSetObjectivePlaylist);
    message.SetArgument(payload);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
}

// The multiplier scales the value of one heart: a multiplier of 2 and a heart value of 5 pass on
// 10. Without performance data the product is 0, but the settlement still runs. The first argument
// tells it whether the level is of type 1.
void KyLevel::CommitPerformancePoints()
{
    // The performance data's value of one heart picked up; 0 without the data.
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyPerformanceScoreDataManager* data = design != nullptr ? design->GetPerformanceScoreDataManager() : nullptr;
    const float perHeart = data != nullptr ? data->GetData().heartPickups : 0.0f;
    KyGameUserProfileUtils::SettleLevelHeartsForLocalUsers(m_levelType == 1, m_performancePointMultiplier * perHeart);
}
