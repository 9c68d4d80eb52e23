/*
 * Carries out the sound, video and weather actions by broadcasting entity messages and by calling
 * the audio helpers directly. Answers come back through pointers placed in a message, and the code
 * reads them right after the send. Everything finishes inside Start except a video that is waited
 * for, which Tick completes once the video menu is no longer active. A video's first-frame action
 * is kept in file-level state under a ticket, so the later callback needs no pointer to the action
 * that asked for it.
 */
#include "game/story/KyStoryActions_Media.h"

#include <cstdint>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/media/KyAudioControl.h"
#include "engine/media/KyAudioLibrary.h"
#include "engine/ui/KyMenuManager.h"
#include "game/online/KySoundMessage.h"
#include "game/level/KyLevelManager.h"
#include "game/story/KyStoryActionDataTypes.h"

namespace
{
// Without an entity manager the message is dropped silently. Callers that expect an answer
// therefore set up a failure value first and test it after the send.
void MediaBroadcast(KyEntityMessage& message)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SendMsgToSubscribers(message);
}

// The first-frame request of the video asked for last. The level plays one
// in-level video at a time, so one record is enough: a newer request
// replaces it, and the ticket a callback carries tells whether its request
// is still the one kept here. Game thread only.
struct VideoFirstFrameRequest
{
    // Zero means that no request is kept.
    uintptr_t ticket = 0;
    KyStoryText action;
};
VideoFirstFrameRequest g_videoFirstFrame;
uintptr_t g_videoTicketCounter = 0;

// An empty action name is stored too: a new video must displace the older request, or the older
// video's callback could still start its action.
uintptr_t KeepFirstFrameRequest(const KyStoryText& action)
{
    // The counter skips zero when it wraps, because zero marks the empty record and OnFirstFrame
    // rejects it.
    if (++g_videoTicketCounter == 0)
        g_videoTicketCounter = 1;
    g_videoFirstFrame.ticket = g_videoTicketCounter;
    g_videoFirstFrame.action = action;
    return g_videoTicketCounter;
}

void DropFirstFrameRequest(uintptr_t ticket)
{
    // The comparison protects a newer request: if another video was asked for in the meantime, its
    // record must survive the failure of this one.
    if (g_videoFirstFrame.ticket == ticket)
        g_videoFirstFrame = VideoFirstFrameRequest();
}
}  // namespace

// --- playsoundbank ---------------------------------------------------------------------

void KyPlaySoundBankStoryAction::Start()
{
    constexpr const char* kFunction = "KyPlaySoundBankStoryAction::Start";
    // Set up front so that the early return below, taken when no sound came out, also leaves the
    // action complete.
    m_done = true;
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    KyEntity* entity = nullptr;
    // An empty name, a missing entity manager and an unknown entity all leave the pointer null,
    // which selects global playback.
    if (entities != nullptr && !m_entity.IsEmpty())
        entity = entities->GetEntityByName(m_entity.CStr(), false).Get();

    KyStoryActionDataTypes::RegisterStoryActionSoundInstanceData record;
    record.instanceName = m_instance;
    if (entity != nullptr)
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Playing sound via entity %s", m_entity.CStr());
        // The entity path receives the sound through record.sound, the same field the global path
        // assigns, so one emptiness test below serves both.
        KySoundMessage::RequestPlaySound(record.sound, entity->GetHandle(), entity->GetHandle(), m_sound.CStr(), true,
                                         false, true);
        record.entity = entity->GetHandle();
    }
    else
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "%s", "Playing global sound because entity is not valid");
        record.sound = KyAudioUtils::PlaySoundByName(m_sound.CStr());
    }
    // No sound means nothing to register, so the instance name is not announced.
    if (record.sound.IsEmpty())
        return;
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "Registering sound to instance name %s", m_instance.CStr());
    KyEntityMessage message{KyHash("RegisterStoryActionSoundInstance")};
    // The message carries the address of a local record, so a receiver has to copy what it wants
    // to keep before the send returns.
    message.SetArgument<const KyStoryActionDataTypes::RegisterStoryActionSoundInstanceData*>(&record);
    MediaBroadcast(message);
}

KyStoryAction* KyPlaySoundBankStoryAction::Clone() const
{
    auto* copy = new KyPlaySoundBankStoryAction();
    copy->CopyInstantFrom(*this);
    copy->m_entity = m_entity;
    copy->m_sound = m_sound;
    copy->m_instance = m_instance;
    return copy;
}

// --- stopsound -------------------------------------------------------------------------

void KyStopSoundStoryAction::Start()
{
    m_done = true;
    KyEntityMessage message{KyHash("StopStoryActionSoundInstance")};
    // The text still belongs to this action; a receiver that needs the name later must copy it.
    message.SetArgument<const char*>(m_instance.CStr());
    MediaBroadcast(message);
    KyLog(kLogStatus, g_logChannelDefault, "KyStopSoundStoryAction::Start", "Broadcast message to stop sound %s",
          m_instance.CStr());
}

KyStoryAction* KyStopSoundStoryAction::Clone() const
{
    auto* copy = new KyStopSoundStoryAction();
    copy->CopyInstantFrom(*this);
    copy->m_instance = m_instance;
    return copy;
}

// --- setaudioparameter -----------------------------------------------------------------

namespace
{
constexpr const char* kAudioParameterFunction = "KySetAudioParameterStoryAction::Start";
}

void KySetAudioParameterStoryAction::Start()
{
    // Done is set before any check: missing audio, an unknown instance or a refused parameter is
    // logged, but does not stall the script.
    m_done = true;
    if (!KyAudioControl::HasAudio())
    {
        KyLog(kLogError, g_logChannelDefault, kAudioParameterFunction, "%s", "Failed to find audio manager");
        return;
    }
    if (m_music)
        StartMusic();
    else
        StartInstance();
}

// A cue takes precedence: with m_cue set, the parameter name, value and persistent flag are not
// used.
void KySetAudioParameterStoryAction::StartMusic()
{
    if (m_cue)
    {
        // A music cue releases the sustain point of the events in both music slots.
        const bool cued = KyAudioControl::KeyOffMusic();
        KyLog(cued ? kLogStatus : kLogError, g_logChannelDefault, kAudioParameterFunction, "%s",
              cued ? "Successfully triggered music cue" : "Failed to trigger music cue");
        return;
    }
    const bool set = KyAudioUtils::SetMusicParameter(m_param.CStr(), m_value, m_persistent);
    KyLog(set ? kLogStatus : kLogError, g_logChannelDefault, kAudioParameterFunction,
          set ? "Successfully set music parameter '%s' to %f (persistent=%u)"
              : "Failed to set music parameter '%s' to %f (persistent=%u)",
          m_param.CStr(), double(m_value), unsigned(m_persistent));
}

// Looks the instance up by name first, then applies the cue or the parameter to the handle found.
// The persistent flag plays no part here.
void KySetAudioParameterStoryAction::StartInstance()
{
    KySoundPlayHandle handle;
    KyEntityMessage message{KyHash("FindStoryActionSoundInstance")};
    message.SetArgument<const char*>(m_instance.CStr());
    // The receiver writes the handle through this pointer during the broadcast. A slot still at -1
    // afterwards means that no instance answered to the name.
    message.SetResult<KySoundPlayHandle*>(&handle);
    MediaBroadcast(message);
    if (handle.m_slot == -1)
    {
        KyLog(kLogError, g_logChannelDefault, kAudioParameterFunction, "Failed to find sound instance with name '%s'",
              m_instance.CStr());
        return;
    }
    if (m_cue)
    {
        const bool cued = KyAudioControl::KeyOffSound(handle);
        KyLog(cued ? kLogStatus : kLogError, g_logChannelDefault, kAudioParameterFunction,
              cued ? "Successfully triggered sound cue for instance '%s'"
                   : "Failed to trigger sound cue for instance '%s'",
              m_instance.CStr());
        return;
    }
    const bool set = KyAudioControl::SetSoundParameter(handle, m_param.CStr(), m_value);
    KyLog(set ? kLogStatus : kLogError, g_logChannelDefault, kAudioParameterFunction,
          set ? "Successfully set sound parameter '%s' to %f for instance '%s'"
              : "Failed to set sound parameter '%s' to %f for instance '%s'",
          m_param.CStr(), double(m_value), m_instance.CStr());
}

KyStoryAction* KySetAudioParameterStoryAction::Clone() const
{
    auto* copy = new KySetAudioParameterStoryAction();
    copy->CopyInstantFrom(*this);
    copy->m_instance = m_instance;
    copy->m_param = m_param;
    copy->m_value = m_value;
    copy->m_cue = m_cue;
    copy->m_music = m_music;
    copy->m_persistent = m_persistent;
    return copy;
}

// --- setambientsoundparam --------------------------------------------------------------

void KySetAmbientSoundParamStoryAction::Start()
{
    m_done = true;
    // The level reads the name as text and the value as the second value.
    KyEntityMessage message{KyHash("SetAmbientSoundParam")};
    message.SetArgument<const char*>(m_param.CStr());
    message.SetResult<float>(m_value);
    MediaBroadcast(message);
}

KyStoryAction* KySetAmbientSoundParamStoryAction::Clone() const
{
    auto* copy = new KySetAmbientSoundParamStoryAction();
    copy->CopyInstantFrom(*this);
    copy->m_param = m_param;
    copy->m_value = m_value;
    return copy;
}

// --- playvideo -------------------------------------------------------------------------

void KyPlayVideoStoryAction::Start()
{
    constexpr const char* kFunction = "KyPlayVideoStoryAction::Start";
    KyRequestPlayVideoInLevelData request;
    request.videoName = m_video;
    // The flag order is part of the request's layout: 0 stops sounds, 1 allows cancelling, 2
    // enables rich presence.
    request.flags[0] = m_stopSounds ? 1 : 0;
    request.flags[1] = m_enableCancel ? 1 : 0;
    request.flags[2] = m_enableRichPresence ? 1 : 0;
    request.mode = m_endBehavior;
    request.value = m_endTransition;
    request.overlayStartTime = m_creditsOverlay;
    // The request is kept before the broadcast, so a callback that arrives during the send already
    // finds its ticket.
    const uintptr_t ticket = KeepFirstFrameRequest(m_firstFrameAction);
    // The context is the ticket number itself, not an address. It must never be dereferenced, and
    // it stays usable after this action is destroyed.
    request.context = reinterpret_cast<void*>(ticket);
    request.callback = &KyPlayVideoStoryAction::OnFirstFrame;

    bool started = false;
    KyEntityMessage message{KyHash("RequestPlayVideoInLevel")};
    message.SetArgument<const KyRequestPlayVideoInLevelData*>(&request);
    message.SetResult<bool*>(&started);
    MediaBroadcast(message);
    // A video that did not start gives up its ticket, so a late callback carrying it matches
    // nothing.
    if (!started)
        DropFirstFrameRequest(ticket);

    if (!m_delayUntilDone)
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Started playing video '%s' and continuing story actions",
              m_video.CStr());
        m_done = true;
        return;
    }
    // With the delay, success leaves m_done false and Tick takes over. Failure completes at once,
    // since there is no video whose end could be awaited.
    if (started)
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Started playing video '%s' and delaying until done",
              m_video.CStr());
    else
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to play video '%s'", m_video.CStr());
        m_done = true;
    }
}

void KyPlayVideoStoryAction::Tick(float dt)
{
    (void)dt;
    // Ticks after completion, or without the delay, do nothing, so the end is logged once.
    if (m_done || !m_delayUntilDone)
        return;
    const KyMenuManager* menus = KyMenuManager::PeekInstance();
    // Without a menu manager the end could never be seen, so the action completes rather than
    // waiting forever.
    if (menus == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyPlayVideoStoryAction::Tick", "%s",
              "Menu manager does not exist so we cannot detect end of video");
        m_done = true;
        return;
    }
    // The end is inferred from the menu's name alone; the menu is not checked for which video it
    // shows.
    if (menus->IsMenuActive("VideoMenu"))
        return;
    KyLog(kLogStatus, g_logChannelDefault, "KyPlayVideoStoryAction::Tick", "Video '%s' is finished", m_video.CStr());
    m_done = true;
}

void KyPlayVideoStoryAction::OnFirstFrame(void* context)
{
    const uintptr_t ticket = reinterpret_cast<uintptr_t>(context);
    // If videos took tickets 5 and then 6, a callback with 5 finds 6 kept and returns. The first
    // callback with 6 goes on and empties the record, so a second one compares 6 with 0 and
    // returns.
    if (ticket == 0 || ticket != g_videoFirstFrame.ticket)
        return;
    // The name is copied out and the record cleared before the send. The started root action may
    // itself ask for a video, and clearing afterwards would wipe that new request.
    const KyStoryText action = g_videoFirstFrame.action;
    g_videoFirstFrame = VideoFirstFrameRequest();
    if (action.IsEmpty())
        return;
    KyEntityMessage message{KyHash("RequestStoryAction")};
    message.SetArgument<const char*>(action.CStr());
    message.SetResult<KyEntityHandle>(KyEntityHandle());
    MediaBroadcast(message);
}

KyStoryAction* KyPlayVideoStoryAction::Clone() const
{
    auto* copy = new KyPlayVideoStoryAction();
    // A member added to the action must be copied here too, or clones silently fall back to its
    // default. The ticket is not a member, so a clone's Start takes its own.
    copy->CopyInstantFrom(*this);
    copy->m_video = m_video;
    copy->m_firstFrameAction = m_firstFrameAction;
    copy->m_endBehavior = m_endBehavior;
    copy->m_endTransition = m_endTransition;
    copy->m_stopSounds = m_stopSounds;
    copy->m_enableCancel = m_enableCancel;
    copy->m_enableRichPresence = m_enableRichPresence;
    copy->m_delayUntilDone = m_delayUntilDone;
    copy->m_creditsOverlay = m_creditsOverlay;
    return copy;
}

// --- setweatheractive ------------------------------------------------------------------

void KySetWeatherActiveStoryAction::Start()
{
    m_done = true;
    KyEntityMessage message{KyHash("RequestSetWeatherActive")};
    message.SetArgument<const char*>(m_id.CStr());
    // The result slot carries input here: the on or off value travels beside the id, and nothing
    // is read back.
    message.SetResult<bool>(m_value);
    MediaBroadcast(message);
}

KyStoryAction* KySetWeatherActiveStoryAction::Clone() const
{
    auto* copy = new KySetWeatherActiveStoryAction();
    copy->CopyInstantFrom(*this);
    copy->m_id = m_id;
    copy->m_value = m_value;
    return copy;
}
