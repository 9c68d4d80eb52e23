/*
 * Runs a tutorial as a fixed sequence of tasks, 0 to 7, that a host and its peers go through
 * together. Messages drive it: triggers fill the list of entities in the area, dodges and grenade
 * kills become pending events, and the post tick moves the task on, exchanges state and refreshes
 * the texts. The task number alone picks the state of the level's objects from tables. The host
 * decides when the sequence starts and when a counted task is done; peers report their own
 * players' events and follow the host. m_lock guards the task, its counters and the area list.
 */
#include "game/mission/KyTutorialTaskManagerComponent.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/core/KyLocalizedText.h"
#include "engine/core/KyLog.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "engine/media/KySoundTypes.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyMetricsPlayerStatsMessage.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/online/KySoundMessage.h"
#include "game/components/KyGraphicComponent.h"
#include "game/level/KyLevelUtils.h"
#include "game/mission/hud/KyControlsText.h"
#include "game/data/KyProgressFormat.h"
#include "game/online/KyReplicationRecords.h"

namespace
{
// Being constexpr, the hash can stand as a case label in HandleMessage; two names with the same
// hash there would fail to compile instead of being mixed up.
constexpr uint32_t H(const char* name) { return KyHash::Compute(name); }

// The XML element and the property of each level object name.
struct TutorialNameField
{
    const char* element;
    const char* property;
};
// The row number is the eName value: the readers and writers below fill m_names[i] from row i,
// while the task code picks names by enumerator. The assert catches a missing row but not two
// swapped ones, so keep the order of the enum.
constexpr TutorialNameField kTutorialNames[] = {
    {"hudobject", "HudObjectName"},         {"noshootzone", "NoShootZoneName"},
    {"leftbar", "LeftBarrierName"},         {"rightbar", "RightBarrierName"},
    {"juicespawner", "JuiceSpawnerName"},   {"dodgespawner", "DodgeSpawnerName"},
    {"dodgebuttonhelp", "DodgeButtonHelpName"}, {"relicbuttonhelp", "RelicButtonHelpName"},
    {"relic1spawner", "RelicOneSpawnerName"}, {"relic2spawner", "RelicTwoSpawnerName"},
    {"relic3spawner", "RelicThreeSpawnerName"}, {"divebillboard", "DiveBillboardName"},
    {"baronsound", "BarrierOnSound"},       {"baroffsound", "BarrierOffSound"},
    {"camtargetenemies", "CamTargetEnemies"}, {"camtargetvidscreen", "CamTargetVidScreen"},
    {"upticksound", "UptickSound"},
};
static_assert(std::size(kTutorialNames) == KyTutorialTaskManagerComponent::kNameCount);
constexpr const char* kActivePlaneElement = "activeplanex";
constexpr const char* kDisplayDelayElement = "displaydelay";
constexpr uint32_t kPropActivatePlane = H("ActivatePlaneOffsetX");
constexpr uint32_t kPropDisplayDelay = H("DisplayDelay");

// Only these ids are subscribed to. The other ids in HandleMessage, such as Trigger or
// SetProperty, need no entry here.
const char* const kTutorialSubscriptions[] = {"PostTick", "PlayerStatsBulletDodged", "PlayerStatsDeath",
                                              "QueryOverrideVacuumRange"};

// The tasks' names in the log, by task.
constexpr const char* kTaskNames[8] = {"waiting",    "barriers on",    "dodge",        "dodge complete",
                                       "grenades",   "grenades complete", "barriers off", "extract"};
// Task timers of tasks 1-7 (0: the task is not timed).
constexpr float kTaskTimers[8] = {0.0f, 1.5f, 0.0f, 2.0f, 0.0f, 1.5f, 2.0f, 0.0f};
// The HUD object's frame in tasks 1-7 (0: untouched).
constexpr uint16_t kHudFrames[8] = {0, 0, 2, 3, 4, 5, 5, 1};
// Barrier clip steps: A start, F forward to the end, R reversed to the start, S back to frame 1.
enum class BarrierStep
{
    Start,
    Forward,
    Reverse,
    Reset,
};
// Indexed by task. Each step sets direction and frame by itself, so a peer that jumps from task 0
// to 4 gets the clip moved to its end without having played Start.
constexpr BarrierStep kLeftBarrierSteps[8] = {BarrierStep::Reset,   BarrierStep::Start,   BarrierStep::Forward,
                                              BarrierStep::Forward, BarrierStep::Forward, BarrierStep::Forward,
                                              BarrierStep::Reverse, BarrierStep::Reset};
// Differs from the left barrier only in task 1, where this clip goes straight to its end instead
// of playing there from frame 1.
constexpr BarrierStep kRightBarrierSteps[8] = {BarrierStep::Reset,   BarrierStep::Forward, BarrierStep::Forward,
                                               BarrierStep::Forward, BarrierStep::Forward, BarrierStep::Forward,
                                               BarrierStep::Reverse, BarrierStep::Reset};

// Goes to a frame and keeps playing, or not, as before.
void GotoKeepingPlay(KyMovieClipObject* clip, uint16_t frame)
{
    // Read before GotoAndStop, which stops the clip; afterwards it could no longer be told whether
    // to resume.
    const bool playing = clip->IsPlaying();
    const uint16_t last = clip->GetFrameCount();
    // Clamps to the clip's length: 255 on a clip of 40 frames goes to frame 40. A clip that
    // reports no frames gets the frame as asked.
    clip->GotoAndStop(std::min<uint16_t>(frame, last > 0 ? last : frame), false);
    if (playing)
        clip->Play();
}

void SetPlayReversed(KyMovieClipObject* clip, bool reversed)
{
    // Changes the one direction bit and writes the other flags back as they were.
    const uint8_t flags = clip->GetClipFlags();
    clip->SetClipFlags(reversed ? uint8_t(flags | KyMovieClipObject::kClipReverse)
                                : uint8_t(flags & ~KyMovieClipObject::kClipReverse));
}

void ApplyBarrierStep(KyMovieClipObject* clip, BarrierStep step)
{
    if (clip == nullptr)
        return;
    switch (step)
    {
    case BarrierStep::Start:
        SetPlayReversed(clip, false);
        clip->SetPlayMode(KyMovieClipObject::kPlayHoldLastFrame);
        clip->GotoAndPlay(1);
        break;
    case BarrierStep::Forward:
        SetPlayReversed(clip, false);
        // 255 stands for the end here; GotoKeepingPlay cuts it down to the last frame.
        GotoKeepingPlay(clip, 255);
        break;
    case BarrierStep::Reverse:
        SetPlayReversed(clip, true);
        clip->SetPlayMode(KyMovieClipObject::kPlayHoldLastFrame);
        // Starts at the last frame so that reversed play has the whole clip to run back through:
        // 40 frames start at 40, and a frame count of 0 starts at 1.
        clip->GotoAndPlay(std::min<uint16_t>(255, std::max<uint16_t>(clip->GetFrameCount(), 1)));
        break;
    case BarrierStep::Reset:
        SetPlayReversed(clip, false);
        GotoKeepingPlay(clip, 1);
        break;
    }
}

// The dictionary's text of the key; empty without one.
KyStringFixed<64> LocalizedOrEmpty(const char* key)
{
    const char* text = KyGetLocalizedText(key);
    KyStringFixed<64> label;
    label = text != nullptr ? text : "";
    return label;
}

// The seven warning texts laid over the HUD object's screens in other languages.
struct WarningText
{
    const char* key;
    uint32_t colour;
    float scale;  // 0: the pop-quiz-1 scale of the language
    bool onTaskClip;
    const char* path;
    float maxWidth;
};
// Row i belongs to m_hudTexts[kFirstWarningText + i]. A path is searched below the task clip or
// the warning clip, depending on onTaskClip.
constexpr WarningText kWarningTexts[] = {
    {"ksiTutorialPopQuiz1", 0xE977FFFFu, 0.0f, false, "threat.text1", 0.0f},
    {"ksiTutorialPopQuiz1", 0xE977FF33u, 0.0f, false, "threat.text1cycle", 0.0f},
    {"ksiTutorialPopQuiz2", 0xE977FF33u, 1.832283f, false, "threat.text2", 600.0f},
    {"ksiTutorialPopQuiz2", 0xE977FFFFu, 1.832283f, false, "threat.text2cycle", 600.0f},
    {"ksiTutorialPopQuiznVavoViZudEzez8x", 0xE977FFFFu, 0.6311197f, false, "textline", 0.0f},
    {"ksiTutorialPopQuizDodgeItForMama6x", 0xE977FFFFu, 0.6311197f, true, "textlinedodge", 0.0f},
    {"ksiTutorialPopQuizGrenadeItForMama6x", 0xE977FFFFu, 0.6311197f, true, "textlinegrenade", 0.0f},
};
constexpr int32_t kTitleText = 0;
constexpr int32_t kCountText = 1;
constexpr int32_t kFirstWarningText = 2;
// Slots 0 and 1 are the title and the count, and the seven rows take slots 2 to 8. A new row needs
// kHudTextCount raised with it.
static_assert(kFirstWarningText + int32_t(std::size(kWarningTexts)) == KyTutorialTaskManagerComponent::kHudTextCount);

// The texts laid over the intro sign in other languages.
struct SignText
{
    const char* child;
    const char* key;
    uint32_t colour;
    float scale;
    int32_t alignment;
    // A 0 here or in fitShare means not set: CreateIntroSignTexts calls the setter only for values
    // above 0.
    float maxWidth;
    float fitShare;
    // The action whose key or button the line names after its words ("" none).
    const char* action;
};
// The row number is also the index into m_signTexts and the line number that SignLine takes.
constexpr SignText kSignTexts[] = {
    {"text1", "ksiIntroTutorialSign1", 0xB671FFFFu, 0.7125545f, 1, 0.0f, 0.0f, ""},
    {"text1a", "ksiIntroTutorialSign1a", 0xB671FFFFu, 0.6311197f, 0, 180.0f, 0.0f, ""},
    {"text2", "ksiIntroTutorialSign2", 0xD6ACFFFFu, 0.7939893f, 1, 0.0f, 0.0f, ""},
    {"text3", "ksiIntroTutorialSign3", 0xB671FFFFu, 0.7939893f, 1, 0.0f, 0.0f, "Move"},
    {"text4", "ksiIntroTutorialSign4", 0xB671FFFFu, 0.7939893f, 1, 0.0f, 0.0f, "Jump"},
    {"text5", "ksiIntroTutorialSign5", 0xB671FFFFu, 0.7939893f, 1, 372.0f, 0.5f, ""},
    {"text6", "ksiIntroTutorialSign6", 0xB671FFFFu, 1.119729f, 1, 290.0f, 0.5f, "Grenade"},
    {"text7", "ksiIntroTutorialSign7", 0xB671FF45u, 0.7125545f, 1, 0.0f, 0.0f, ""},
    {"text8", "ksiIntroTutorialSign8", 0xB671FFFFu, 1.119729f, 0, 0.0f, 0.0f, "Shoot"},
    {"text9", "ksiIntroTutorialSign9", 0xBD5FEAFFu, 1.119729f, 0, 0.0f, 0.0f, "Dodge"},
    {"text10", "ksiIntroTutorialSign10", 0xB671FF45u, 0.6718371f, 0, 0.0f, 0.0f, ""},
};
static_assert(int32_t(std::size(kSignTexts)) == KyTutorialTaskManagerComponent::kSignTextCount);
constexpr uint32_t kLanguageEnglish = 0;
constexpr uint32_t kLanguageSpanish = 6;
constexpr uint32_t kLanguageBrazilian = 7;
constexpr uint32_t kLanguageRussian = 16;

// Takes each text off its clip before it goes.
void ReleaseTexts(KyScreenFontRenderDelegate** texts, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        if (texts[i] != nullptr)
            texts[i]->SetTarget(nullptr);
        delete texts[i];
        // Clearing the slot makes a second release harmless, which is needed because both
        // RemoveEntity and the destructor release the texts.
        texts[i] = nullptr;
    }
}

void AttachText(KyScreenFontRenderDelegate* text, const KyMovieClipRef& clip)
{
    if (text != nullptr)
        text->SetTarget(clip.GetClip());
}

Math::KyMatrix44 TranslationY(float y)
{
    Math::KyMatrix44 transform;
    transform.MakeTranslation(0.0f, y, 0.0f);
    return transform;
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KyTutorialTaskManagerComponent, KyComponentBase::GetStaticType())

KyTutorialTaskManagerComponent::KyTutorialTaskManagerComponent(int32_t priority) : KyComponentBase(priority)
{
    m_playersInArea.reserve(4);
}

KyTutorialTaskManagerComponent::~KyTutorialTaskManagerComponent()
{
    // Covers a component that is destroyed without RemoveEntity; after RemoveEntity the slots are
    // already null and nothing happens.
    ReleaseSignTexts();
    ReleaseHudTexts();
}

KyComponentBase* KyTutorialTaskManagerComponent::Create() { return new (std::nothrow) KyTutorialTaskManagerComponent(); }

KyComponentBase* KyTutorialTaskManagerComponent::Clone(const KyComponentBase* source)
{
    // Only the authored settings are copied on top of what CloneBase does. Task state is left to
    // the new component, and the text delegates must not be shared, since each component deletes
    // its own. A new authored setting has to be added here as well as to the XML and property
    // methods.
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy == nullptr)
        return nullptr;
    const auto* from = static_cast<const KyTutorialTaskManagerComponent*>(source);
    auto* to = static_cast<KyTutorialTaskManagerComponent*>(copy);
    for (int32_t i = 0; i < kNameCount; ++i)
        to->m_names[i] = from->m_names[i];
    to->m_activatePlaneOffset = from->m_activatePlaneOffset;
    to->m_displayDelay = from->m_displayDelay;
    return copy;
}

// --- XML and properties ---

bool KyTutorialTaskManagerComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    // Without an element the component keeps the values it has, and that is not an error.
    if (element == nullptr)
        return true;
    // The results are ignored, so a level may leave out any of these elements without failing the
    // read.
    for (int32_t i = 0; i < kNameCount; ++i)
        KySerialize::FromXMLOptional(element, kTutorialNames[i].element, m_names[i]);
    KySerialize::FromXMLOptional(element, kActivePlaneElement, m_activatePlaneOffset);
    KySerialize::FromXMLOptional(element, kDisplayDelayElement, m_displayDelay);
    return true;
}

// Writes only what differs from empty or zero, into a child element of its own. The first value
// that cannot be written ends the method with false, and what was written before it stays in the
// element.
bool KyTutorialTaskManagerComponent::WriteXml(tinyxml2::XMLElement* element)
{
    tinyxml2::XMLElement* own = KySerialize::AddNamedChild(element, kTypeName);
    if (own == nullptr)
        return false;
    KyComponentBase::WriteXml(own);
    for (int32_t i = 0; i < kNameCount; ++i)
        if (!m_names[i].IsEmpty() && !KySerialize::ToXML(m_names[i], own, kTutorialNames[i].element))
            return false;
    if (m_activatePlaneOffset != 0.0f && !KySerialize::ToXML(m_activatePlaneOffset, own, kActivePlaneElement))
        return false;
    return m_displayDelay == 0.0f || KySerialize::ToXML(m_displayDelay, own, kDisplayDelayElement);
}

// Finds the name by hashing each row's property until one matches, then tries the two numbers.
// False means the property is not one of this component's, and HandleMessage passes that on as not
// handled.
bool KyTutorialTaskManagerComponent::HandleGetPropertyMessage(uint32_t property, KyStringFixed<64>& out) const
{
    for (int32_t i = 0; i < kNameCount; ++i)
        if (property == KyHash::Compute(kTutorialNames[i].property))
        {
            out = m_names[i];
            return true;
        }
    if (property == kPropActivatePlane || property == kPropDisplayDelay)
    {
        // Numbers go out as text with six decimals, so 1.5 becomes "1.500000".
        // HandleSetPropertyMessage can read that back.
        out.Format("%f", double(property == kPropActivatePlane ? m_activatePlaneOffset : m_displayDelay));
        return true;
    }
    return false;
}

// A null text counts as an empty one: it clears a name and sets a number to 0, because strtof
// gives 0 when there is nothing to convert.
bool KyTutorialTaskManagerComponent::HandleSetPropertyMessage(uint32_t property, const char* text)
{
    const char* value = text != nullptr ? text : "";
    for (int32_t i = 0; i < kNameCount; ++i)
        if (property == KyHash::Compute(kTutorialNames[i].property))
        {
            m_names[i] = value;
            return true;
        }
    // The conditional expression yields the member itself, so the parsed value is assigned to
    // whichever of the two was named.
    if (property == kPropActivatePlane || property == kPropDisplayDelay)
    {
        (property == kPropActivatePlane ? m_activatePlaneOffset : m_displayDelay) = std::strtof(value, nullptr);
        return true;
    }
    return false;
}

// --- life ---

void KyTutorialTaskManagerComponent::Subscribe(bool subscribe)
{
    // Does nothing without an entity manager or an entity handle, so it has to be called while the
    // handle is set.
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || GetEntityHandle().IsNull())
        return;
    for (const char* name : kTutorialSubscriptions)
    {
        if (subscribe)
            entities->SubscribeToMsg(GetEntityHandle(), KyHash::Compute(name));
        else
            entities->UnSubscribeToMsg(GetEntityHandle(), KyHash::Compute(name));
    }
}

// The HUD texts are created here without a clip; UpdateHudTexts attaches them later. The sign's
// texts wait until the sign's clip can be found.
void KyTutorialTaskManagerComponent::PostInitialize()
{
    Subscribe(true);
    CreateHudTexts();
}

void KyTutorialTaskManagerComponent::RemoveEntity()
{
    ReleaseSignTexts();
    ReleaseHudTexts();
    // Comes before the base's removal because Subscribe needs a handle that is not null.
    Subscribe(false);
    KyComponentBase::RemoveEntity();
}

void KyTutorialTaskManagerComponent::Tick(float dt)
{
    // A cooldown runs down to zero or slightly below and then rests. HandleGrenadeKill only asks
    // whether it is above zero, so the small negative remainder does no harm.
    for (float& cooldown : m_grenadeCooldowns)
        if (cooldown > 0.0f)
            cooldown -= dt;
}

// Messages carry their input in the argument, and some use the result as a second input: the
// bullet's index for a dodge, the text for SetProperty. Ids not listed go to the base class.
int32_t KyTutorialTaskManagerComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    // A result that is already true makes this component skip the whole post tick, including the
    // network exchange and the texts.
    case H("PostTick"):
        if (!message.GetResult<bool>())
            HandlePostTickMessage(message.GetArgument<float>());
        return kMsgResultHandled;
    case H("Trigger"):
        // Any flag other than kFlagLeft counts as being inside, so the same entity may be
        // announced repeatedly; HandleTrigger keeps it once.
        if (const auto* data = message.GetArgument<const KyTriggerMessageDefs::MessageData*>())
            HandleTrigger(data->other, data->flag == KyTriggerMessage::kFlagLeft);
        return kMsgResultHandled;
    case H("PlayerStatsBulletDodged"):
        // The dodged bullet travels as its entity index in the result.
        HandleBulletDodged(message.GetArgument<int32_t>(), message.GetResult<uint32_t>());
        return kMsgResultHandled;
    case H("PlayerStatsDeath"):
        if (const auto* info = message.GetArgument<KyMetricsPlayerStatsMessage::tDeathInfo*>())
            HandleGrenadeKill(info->killer, info->attackName.GetValue(), info->sourceType);
        return kMsgResultHandled;
    case H("SetRemoteTutorialTaskState"):
        if (const auto* request = message.GetArgument<const KyRemoteRequest*>())
            HandleSetRemoteTutorialTaskStateMessage(request->bytes[0], request->bytes[1]);
        return kMsgResultHandled;
    case H("QueryOverrideVacuumRange"):
        if (float* range = message.GetArgument<float*>())
        {
            // Overrides the range in tasks 1 to 6. While waiting and during extract the caller's
            // value stays untouched.
            const int32_t task = GetTask();
            if (task >= kTaskBarriersOn && task <= kTaskBarriersOff)
                *range = kVacuumRange;
        }
        return kMsgResultHandled;
    case H("SetProperty"):
        return HandleSetPropertyMessage(message.GetArgument<uint32_t>(), message.GetResult<const char*>())
                   ? kMsgResultHandled
                   : kMsgResultNotHandled;
    case H("GetProperty"):
    {
        auto* out = message.GetResult<KyStringFixed<64>*>();
        return out != nullptr && HandleGetPropertyMessage(message.GetArgument<uint32_t>(), *out)
                   ? kMsgResultHandled
                   : kMsgResultNotHandled;
    }
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

// --- state ---

int32_t KyTutorialTaskManagerComponent::GetTask() const
{
    // The lock is taken again by methods that are called with it held, as when
    // HandleSetRemoteTutorialTaskStateMessage calls BeginTask, so m_lock must allow the same
    // thread to enter twice.
    KyScopedLock lock(m_lock);
    return m_task;
}

// Both values are read under one lock, so the count belongs to the target returned with it.
void KyTutorialTaskManagerComponent::GetProgress(uint32_t& count, uint32_t& target) const
{
    KyScopedLock lock(m_lock);
    count = m_count;
    target = m_target;
}

uint32_t KyTutorialTaskManagerComponent::GetPending() const
{
    KyScopedLock lock(m_lock);
    return m_pending;
}

float KyTutorialTaskManagerComponent::GetShowTimer() const
{
    KyScopedLock lock(m_lock);
    return m_showTimer;
}

// Layout: pending in bits 6-7, count in bits 3-5, target in bits 0-2. Pending 1, count 2 and
// target 3 give 64 + 16 + 3 = 83. Larger values are cut to 3 or 7 so that they cannot spill into
// the neighbouring field. HandleSetRemoteTutorialTaskStateMessage unpacks the same layout.
uint8_t KyTutorialTaskManagerComponent::PackProgress(uint32_t pending, uint32_t count, uint32_t target)
{
    return uint8_t((std::min<uint32_t>(pending, 3) << 6) | (std::min<uint32_t>(count, 7) << 3) |
                   std::min<uint32_t>(target, 7));
}

// Two players need 3 events and three players need 5. Both targets fit the three bits that
// PackProgress has for them.
uint32_t KyTutorialTaskManagerComponent::TargetForPlayers(int32_t players) { return players <= 2 ? 3u : 5u; }

// An event does not raise the count at once. It waits in m_pending until m_displayDelay has
// passed, and each further event restarts that delay, so a quick series is added in one step by
// UpdateTasks. The two atomics make the next post tick send the news: a host sends its state, a
// peer sends a report.
void KyTutorialTaskManagerComponent::RecordTaskEvent(int32_t task)
{
    KyScopedLock lock(m_lock);
    ++m_pending;
    m_showTimer = m_displayDelay;
    m_changed.store(true);
    m_pendingReport.store(task);
}

// Every task starts with clean counters, so events still pending from the previous task are
// dropped. Code that brings in received counts must do so after this call.
void KyTutorialTaskManagerComponent::SetTaskState(int32_t task)
{
    KyScopedLock lock(m_lock);
    m_task = task;
    m_count = 0;
    m_pending = 0;
    m_showTimer = 0.0f;
    m_target = 0;
    // Only the two counted tasks get a target. It is taken from the number of players at this
    // moment and does not follow players who join or leave during the task.
    if (task == kTaskDodge || task == kTaskRelic)
    {
        KyPlayerHandleArray players;
        KyGameEntityUtils::GetPlayerCharacters(players);
        m_target = TargetForPlayers(players.count);
    }
}

void KyTutorialTaskManagerComponent::BeginTask(int32_t task)
{
    // Waiting cannot be begun, only left. The range check also protects the tables of eight
    // entries that are indexed by task here and in ApplyTaskSteps.
    if (task < kTaskBarriersOn || task > kTaskExtract)
        return;
    SetTaskState(task);
    KyLog(kLogStatus, g_logChannelDefault, "KyTutorialTaskManagerComponent::BeginTask", "Tutorial task %d begins: %s",
          task, kTaskNames[task]);
    m_changed.store(true);
    ApplyTaskSteps(task);
}

// Sets every object to the state this task needs instead of the change from the task before. That
// is why a peer may skip tasks, and why values are sent again even when they stay the same.
// Objects that the level does not name or have are skipped by the helpers.
void KyTutorialTaskManagerComponent::ApplyTaskSteps(int32_t task)
{
    // A task without a time leaves m_taskTimer alone; UpdateTasks does not look at it in those
    // tasks.
    if (kTaskTimers[task] > 0.0f)
        m_taskTimer = kTaskTimers[task];
    // The list is emptied only when the dodge task begins, so its slots are all free for that
    // task.
    if (task == kTaskDodge)
        std::fill(std::begin(m_dodgedBullets), std::end(m_dodgedBullets), 0u);
    if (task == kTaskRelic)
        std::fill(std::begin(m_grenadeCooldowns), std::end(m_grenadeCooldowns), 0.0f);
    if (task == kTaskBarriersOn)
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage show(H("ForceShowPlayerHuds"));
            entities->SendMsgToSubscribers(show);
        }
    if (kHudFrames[task] != 0)
        if (KyMovieClipObject* hud = FindLevelEntityClip(m_names[kNameHudObject].CStr()))
        {
            SetPlayReversed(hud, false);
            GotoKeepingPlay(hud, kHudFrames[task]);
        }
    // Holds for tasks 1 to 6. In the barriers off task the clips already play backwards, but the
    // collision stays on until extract begins 2 seconds later.
    const bool barriers = task != kTaskExtract;
    SetCollision(kNameNoShootZone, barriers);
    SetCollision(kNameLeftBarrier, barriers);
    SetCollision(kNameRightBarrier, barriers);
    SendSetPushWallActive(m_names[kNameLeftBarrier].CStr(), barriers);
    ApplyBarrierStep(FindLevelEntityClip(m_names[kNameLeftBarrier].CStr()), kLeftBarrierSteps[task]);
    ApplyBarrierStep(FindLevelEntityClip(m_names[kNameRightBarrier].CStr()), kRightBarrierSteps[task]);
    // The spawners and button helps are on in exactly one task each and are switched off again by
    // the next one.
    SendActivateSpawner(m_names[kNameJuiceSpawner].CStr(), task == kTaskRelic);
    SendActivateSpawner(m_names[kNameDodgeSpawner].CStr(), task == kTaskDodge);
    SetCollision(kNameDodgeButtonHelp, task == kTaskDodge);
    SetCollision(kNameRelicButtonHelp, task == kTaskRelic);
    SendActivateSpawner(m_names[kNameRelicOneSpawner].CStr(), task == kTaskRelic);
    SendActivateSpawner(m_names[kNameRelicTwoSpawner].CStr(), task == kTaskRelic);
    SendActivateSpawner(m_names[kNameRelicThreeSpawner].CStr(), task == kTaskRelic);
    SetCollision(kNameDiveBillboard, task == kTaskExtract);
    SendCameraTargetActivate(m_names[kNameCamTargetVidScreen].CStr(), barriers);
    SendCameraTargetActivate(m_names[kNameCamTargetEnemies].CStr(), barriers);
    if (task == kTaskBarriersOn)
        PlaySound(kNameBarrierOnSound);
    if (task == kTaskBarriersOff)
        PlaySound(kNameBarrierOffSound);
    if (task == kTaskExtract)
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage extract(H("EnterTutorialExtractArea"));
            entities->SendMsgToSubscribers(extract);
        }
}

// --- the level's objects ---

KyEntity* KyTutorialTaskManagerComponent::FindLevelEntity(const char* name) const
{
    // An empty name means that the level does not use this object, so callers get null and do
    // nothing.
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    return KyLevelUtils::FindEntityByLevelEntityName(name).Get();
}

// Null when the entity, its graphic component or the clip is absent. Callers have to check, except
// that ApplyBarrierStep accepts null itself.
KyMovieClipObject* KyTutorialTaskManagerComponent::FindLevelEntityClip(const char* name) const
{
    KyEntity* entity = FindLevelEntity(name);
    const KyGraphicComponent* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
    return graphic != nullptr ? graphic->GetClipHandle().Get() : nullptr;
}

void KyTutorialTaskManagerComponent::SetCollision(eName name, bool enabled) const
{
    if (KyEntity* entity = FindLevelEntity(m_names[name].CStr()))
        KyCollisionMessage::SetCollisionEnabled(GetEntityHandle(), entity->GetHandle(), enabled);
}

namespace
{
// Shared by the three senders below, which pass on the result of FindLevelEntity unchecked; a null
// entity ends here without a message.
void SendBoolTo(KyEntity* entity, uint32_t id, bool value)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entity == nullptr || entities == nullptr)
        return;
    KyEntityMessage message(id);
    message.SetArgument<bool>(value);
    entities->SendMsg(entity->GetHandle(), message);
}
}  // namespace

void KyTutorialTaskManagerComponent::SendSetPushWallActive(const char* name, bool active) const
{
    SendBoolTo(FindLevelEntity(name), H("SetPushWallActive"), active);
}

void KyTutorialTaskManagerComponent::SendActivateSpawner(const char* name, bool active) const
{
    SendBoolTo(FindLevelEntity(name), H("ActivateSpawner"), active);
}

void KyTutorialTaskManagerComponent::SendCameraTargetActivate(const char* name, bool active) const
{
    SendBoolTo(FindLevelEntity(name), H("CameraTarget.Activate"), active);
}

void KyTutorialTaskManagerComponent::PlaySound(eName name) const
{
    if (m_names[name].IsEmpty())
        return;
    KySoundPlayHandle handle;
    KySoundMessage::RequestPlaySound(handle, GetEntityHandle(), GetEntityHandle(), m_names[name].CStr(), true, false,
                                     false);
}

// --- events ---

bool KyTutorialTaskManagerComponent::IsLocalPlayerCharacter(int32_t playerIndex) const
{
    const KyPlayerCharacterEntry* entry = KyGameEntityUtils::FindPlayerCharacterEntry(playerIndex);
    const KyEntity* entity = entry != nullptr ? entry->handle.Get() : nullptr;
    // Either state marks a character as this machine's own. Since each machine counts only its own
    // players' events and peers report theirs to the host, an event is not counted again on a
    // machine where that player is remote.
    return entity != nullptr && (entity->GetAuthorityState() == kEntityAuthorityLocal ||
                                 entity->GetAuthorityState() == kEntityAuthorityRequested);
}

void KyTutorialTaskManagerComponent::HandleTrigger(const KyEntityHandle& other, bool leaving)
{
    KyScopedLock lock(m_lock);
    // The list matters only until the tutorial starts, and index 0 is not taken as an entity.
    if (m_task != kTaskWaiting || other.GetIndex() == 0)
        return;
    const int32_t index = other.GetIndex();
    auto same = [index](const KyEntityHandle& handle) { return handle.GetIndex() == index; };
    // Entities are compared by index. Entering twice keeps one entry, so a single leave is enough
    // to remove it.
    if (leaving)
        m_playersInArea.erase(std::remove_if(m_playersInArea.begin(), m_playersInArea.end(), same),
                              m_playersInArea.end());
    else if (std::none_of(m_playersInArea.begin(), m_playersInArea.end(), same))
        m_playersInArea.push_back(other);
}

void KyTutorialTaskManagerComponent::HandleBulletDodged(int32_t playerIndex, uint32_t bulletIndex)
{
    // Index 0 is refused because it marks a free slot in m_dodgedBullets.
    if (GetTask() != kTaskDodge || playerIndex < 0 || !IsLocalPlayerCharacter(playerIndex) || bulletIndex == 0)
        return;
    // The same bullet may be reported more than once while it passes a player; only the first
    // report counts.
    for (uint32_t bullet : m_dodgedBullets)
        if (bullet == bulletIndex)
            return;
    // Takes the first free slot. Once all slots are used, further dodges are ignored until the
    // task begins anew.
    for (uint32_t& slot : m_dodgedBullets)
        if (slot == 0)
        {
            slot = bulletIndex;
            RecordTaskEvent(kTaskDodge);
            return;
        }
}

void KyTutorialTaskManagerComponent::HandleGrenadeKill(const KyEntityHandle& attacker, uint32_t damageType,
                                                       eKyDamageSourceType source)
{
    // A grenade names the kill by its own id (the player's "frag"), so the
    // kind of damage counts as well as the name "grenade".
    if (GetTask() != kTaskRelic || (damageType != H("grenade") && source != kDamageSourceGrenade))
        return;
    const int32_t player = KyGameEntityUtils::GetPlayerIndex(attacker);
    // The player index selects the cooldown slot, so its range is checked before the array is
    // read.
    if (player < 0 || player >= kGrenadeCooldownSlots || !IsLocalPlayerCharacter(player))
        return;
    if (m_grenadeCooldowns[player] > 0.0f)
        return;
    // One grenade killing several enemies counts once.
    m_grenadeCooldowns[player] = kGrenadeCooldown;
    RecordTaskEvent(kTaskRelic);
}

// --- the sequence ---

void KyTutorialTaskManagerComponent::CheckTutorialStart()
{
    // Peers do not decide the start; they leave the waiting task when the host's state arrives.
    if (!KyGameEntityUtils::IsHost())
        return;
    KyEntity* owner = GetEntity();
    if (owner == nullptr)
        return;
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    std::vector<KyEntityHandle> inArea;
    {
        // Works on a copy so that the lock is not held while positions are read and the first task
        // begins.
        KyScopedLock lock(m_lock);
        inArea = m_playersInArea;
    }
    // A quick way out only. The list may also hold entities that are not players, so three entries
    // for two players pass here, and the loop below still looks for each player.
    if (inArea.empty() || int32_t(inArea.size()) < players.count)
        return;
    // Only one player has to pass this plane, but all must be in the area. With the owner at x =
    // 10 and an offset of 5, a player at 15.1 is beyond and one at 15.0 is not.
    const float threshold = owner->GetWorldPosition().x + m_activatePlaneOffset;
    bool beyond = false;
    for (int32_t i = 0; i < players.count; ++i)
    {
        const int32_t index = players.handles[i].GetIndex();
        if (std::none_of(inArea.begin(), inArea.end(),
                         [index](const KyEntityHandle& handle) { return handle.GetIndex() == index; }))
            return;
        // A handle that no longer resolves cannot cross the plane. Once one player is beyond, the
        // loop goes on only to check that the others are in the area.
        if (KyEntity* player = players.handles[i].Get(); player != nullptr && !beyond)
            beyond = player->GetWorldPosition().x > threshold;
    }
    if (beyond)
        BeginTask(kTaskBarriersOn);
}

void KyTutorialTaskManagerComponent::UpdateTasks(float dt)
{
    const int32_t task = GetTask();
    switch (task)
    {
    case kTaskWaiting:
        CheckTutorialStart();
        break;
    case kTaskBarriersOn:
    case kTaskDodgeComplete:
    case kTaskRelicComplete:
    case kTaskBarriersOff:
        // Timed tasks run down on every machine, host or peer, so a peer need not wait for a
        // message. With 1.5 seconds and ticks of 0.5, the third tick begins the next task.
        m_taskTimer -= dt;
        if (m_taskTimer <= 0.0f)
            BeginTask(task + 1);
        break;
    case kTaskDodge:
    case kTaskRelic:
    {
        uint32_t count = 0;
        uint32_t target = 0;
        GetProgress(count, target);
        // Only the host ends a counted task. This test comes before pending events are added
        // below, so the tick that reaches the target still shows the full count, and the next tick
        // moves on.
        if (count >= target && KyGameEntityUtils::IsHost())
            BeginTask(task + 1);
        break;
    }
    default:
        break;
    }
    bool uptick = false;
    {
        KyScopedLock lock(m_lock);
        // Runs on peers too. The count moves only when the delay is over, and all pending events
        // are added together.
        if (m_pending != 0)
        {
            m_showTimer -= dt;
            if (m_showTimer <= 0.0f)
            {
                // Capped at the target: count 2 with 2 pending and a target of 3 gives 3, not 4.
                m_count = std::min(m_count + m_pending, m_target);
                m_pending = 0;
                m_showTimer = 0.0f;
                uptick = true;
            }
        }
    }
    // The sound is requested after the lock has been released, and once per step, however many
    // events were added.
    if (uptick)
        PlaySound(kNameUptickSound);
}

void KyTutorialTaskManagerComponent::HandlePostTickMessage(float dt)
{
    // The tasks come first so that the state sent and the texts drawn below are those of this
    // tick.
    UpdateTasks(dt);
    if (KyGameEntityUtils::IsHost())
    {
        m_sendTimer += dt;
        // A change goes out at once; otherwise the state is repeated every kSendInterval, which
        // also brings it to a peer that joined late.
        if (m_changed.load() || m_sendTimer >= kSendInterval)
        {
            // Cleared before the state is read. An event that arrives in between sets the flag
            // again and is sent with the next tick instead of being lost.
            const bool changed = m_changed.exchange(false);
            // The host's own events are already in its counters, so its report is dropped instead
            // of sent.
            m_pendingReport.exchange(0);
            m_sendTimer = 0.0f;
            int32_t task = 0;
            uint8_t packed = 0;
            {
                KyScopedLock lock(m_lock);
                task = m_task;
                packed = PackProgress(m_pending, m_count, m_target);
            }
            // Nothing is sent while waiting, so the first state a peer receives already has a task
            // to begin.
            if (task != kTaskWaiting)
                KyGameEntityUtils::SendTutorialTaskState(GetEntityHandle(), uint8_t(task), packed, changed);
        }
    }
    else if (m_pendingReport.load() != 0)
    {
        // Takes the report and clears it in one step, so the same report is not sent again on the
        // next tick.
        const int32_t report = m_pendingReport.exchange(0);
        if (report != 0)
            KyGameEntityUtils::SendTutorialTaskReport(GetEntityHandle(), uint8_t(report | kReportBit));
    }
    UpdateHudTexts();
    CreateIntroSignTexts();
}

void KyTutorialTaskManagerComponent::HandleSetRemoteTutorialTaskStateMessage(uint8_t first, uint8_t packed)
{
    // The same message serves both directions: with kReportBit set it is a peer's event for the
    // host, without it the host's state for the peers. Each side ignores the kind not meant for
    // it.
    const bool report = (first & kReportBit) != 0;
    if (KyGameEntityUtils::IsHost())
    {
        if (!report)
            return;
        KyScopedLock lock(m_lock);
        // A report for a task that the host has already left is dropped, so a late dodge cannot
        // count as a grenade kill. An accepted report is handled like one of the host's own
        // events.
        if (int32_t(first & 0x7F) == m_task)
            RecordTaskEvent(m_task);
        return;
    }
    // A peer follows only states, and only of the tasks that exist.
    if (report || first > kTaskExtract)
        return;
    // The reverse of PackProgress: 83 gives count 2, target 3 and pending 1.
    const int32_t task = first;
    const uint32_t count = (packed >> 3) & 7;
    const uint32_t target = packed & 7;
    const uint32_t pending = packed >> 6;
    KyScopedLock lock(m_lock);
    if (m_task < task)
    {
        // A peer that joins late shows the HUD it would have shown at the start.
        if (m_task == kTaskWaiting)
            if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            {
                KyEntityMessage show(H("ForceShowPlayerHuds"));
                entities->SendMsgToSubscribers(show);
            }
        // Must come before the counters are merged below, because BeginTask sets them to zero.
        // Several tasks may be skipped at once.
        BeginTask(task);
    }
    // A peer whose timer ran out a little earlier can be one task ahead. The host's older state is
    // then ignored, and the tasks never go backwards.
    if (task >= m_task)
    {
        // The larger value wins, so a shown count does not drop and an event the peer has recorded
        // itself survives a state sent before the host knew of it. The target is simply the
        // host's.
        m_count = std::max(m_count, count);
        m_target = target;
        m_pending = std::max(m_pending, pending);
        m_showTimer = m_pending != 0 ? m_displayDelay : 0.0f;
    }
}

// --- texts ---

KyStringFixed<64> KyTutorialTaskManagerComponent::FormatProgress(const char* format, uint32_t count, uint32_t target)
{
    // The result is empty for a null format. A format such as "%d of %d" with 2 and 3 gives "2 of
    // 3", and a text that is not such a format is shown as it stands.
    KyStringFixed<64> text;
    if (format == nullptr)
        return text;
    // The dictionary is data: only a format of exactly two integers is filled.
    if (KyProgressFormat::IsProgressFormat(format))
        text.Format(format, count, target);
    else
        text = format;
    return text;
}

// Starts by releasing, so a repeated call does not leak the earlier texts. The warnings get their
// words here once; the title and count get theirs in UpdateHudTexts, because they change with the
// task.
void KyTutorialTaskManagerComponent::CreateHudTexts()
{
    ReleaseHudTexts();
    const uint32_t language = KyLocalizationUtils::GetLanguageId();
    const bool russian = language == kLanguageRussian;
    // Russian uses 80 per cent of the usual size: 2.280174 * 0.8 = 1.82414.
    const float popQuizScale = russian ? 1.824140f : 2.280174f;
    for (KyScreenFontRenderDelegate*& text : m_hudTexts)
        text = new KyScreenFontRenderDelegate();
    m_hudTexts[kTitleText]->SetStyle(0, 0xE977FFFFu, 1.5f, KyScreenFontRenderDelegate::kAlignCentre, 0x8B4FBFFFu,
                                     0.0625f);
    m_hudTexts[kTitleText]->SetMaxWidth(600.0f);
    m_hudTexts[kTitleText]->SetFitVerticalShare(0.5f);
    m_hudTexts[kCountText]->SetStyle(0, 0xE977FFFFu, 1.25f, KyScreenFontRenderDelegate::kAlignCentre, 0x8B4FBFFFu,
                                     0.0625f);
    for (int32_t i = 0; i < int32_t(std::size(kWarningTexts)); ++i)
    {
        const WarningText& row = kWarningTexts[i];
        KyScreenFontRenderDelegate* text = m_hudTexts[kFirstWarningText + i];
        text->SetStyle(0, row.colour, row.scale > 0.0f ? row.scale : popQuizScale,
                       KyScreenFontRenderDelegate::kAlignCentre, 0xFFFFFFFFu, 0.0f);
        // With true the dictionary key is handed over; the title and count lines pass finished
        // text with false.
        text->SetText(row.key, true);
        if (row.maxWidth > 0.0f)
            text->SetMaxWidth(row.maxWidth);
        // A scale of 0 also marks the rows that take the language's own size, and only those are
        // shifted by -12 to suit the smaller Russian text.
        if (russian && row.scale == 0.0f)
            text->SetTransform(TranslationY(-12.0f));
    }
}

void KyTutorialTaskManagerComponent::ReleaseHudTexts() { ReleaseTexts(m_hudTexts, kHudTextCount); }

void KyTutorialTaskManagerComponent::ReleaseSignTexts() { ReleaseTexts(m_signTexts, kSignTextCount); }

void KyTutorialTaskManagerComponent::UpdateHudTexts()
{
    // The texts are created and released together, so an empty first slot means there are none to
    // update.
    if (m_hudTexts[kTitleText] == nullptr)
        return;
    uint32_t count = 0;
    uint32_t target = 0;
    GetProgress(count, target);
    const int32_t task = GetTask();
    KyStringFixed<64> title;
    KyStringFixed<64> countText;
    // A complete task keeps the title and replaces the progress with a closing line. All other
    // tasks leave both strings empty, which selects the warning clip below.
    switch (task)
    {
    case kTaskDodge:
        title = LocalizedOrEmpty("ksiTutTask_DodgeTitle");
        countText = FormatProgress(LocalizedOrEmpty("ksiTutTask_DodgeProgress").CStr(), count, target);
        break;
    case kTaskDodgeComplete:
        title = LocalizedOrEmpty("ksiTutTask_DodgeTitle");
        countText = LocalizedOrEmpty("ksiTutTask_DodgeComplete");
        break;
    case kTaskRelic:
        title = LocalizedOrEmpty("ksiTutTask_RelicTitle");
        countText = FormatProgress(LocalizedOrEmpty("ksiTutTask_RelicProgress").CStr(), count, target);
        break;
    case kTaskRelicComplete:
        title = LocalizedOrEmpty("ksiTutTask_RelicTitle");
        countText = LocalizedOrEmpty("ksiTutTask_RelicComplete");
        break;
    default:
        break;
    }
    // The clips are looked up anew in each post tick instead of being kept, since the HUD object's
    // frame changes with the task.
    KyMovieClipObject* hud = FindLevelEntityClip(m_names[kNameHudObject].CStr());
    KyMovieClipRef taskClip;
    KyMovieClipRef warningClip;
    if (hud != nullptr)
    {
        // At most one of the two clips is set. The title or the count alone is enough to choose
        // the task clip.
        if (!title.IsEmpty() || !countText.IsEmpty())
            taskClip = hud->GetChildByName("task").GetChild("task_disp");
        else
            warningClip = hud->GetChildByName("bigscreen").GetChild("agentwarning");
    }
    // The values point into title and countText, so the table must not outlive those two strings.
    const struct
    {
        KyScreenFontRenderDelegate* text;
        const char* value;
        const char* anchor;
    } lines[] = {{m_hudTexts[kTitleText], title.CStr(), "task_title"},
                 {m_hudTexts[kCountText], countText.CStr(), "task_count"}};
    for (const auto& line : lines)
    {
        // A line without words or without the task clip is taken off its anchor; otherwise the
        // previous task's text would stay attached.
        if (line.value[0] != '\0' && taskClip.IsValid())
        {
            line.text->SetText(line.value, false);
            AttachText(line.text, taskClip.GetChild(line.anchor));
        }
        else
            line.text->SetTarget(nullptr);
    }
    // The title and count are drawn in every language. In English the warning texts exist as well,
    // but are never given a clip.
    if (KyLocalizationUtils::GetLanguageId() == kLanguageEnglish)
        return;
    for (int32_t i = 0; i < int32_t(std::size(kWarningTexts)); ++i)
    {
        const WarningText& row = kWarningTexts[i];
        // The clip not chosen above is still invalid, so its rows are detached here. During the
        // dodge task only the rows with onTaskClip can find their anchor.
        const KyMovieClipRef& base = row.onTaskClip ? taskClip : warningClip;
        const KyMovieClipRef clip = base.IsValid() ? base.FindByPath(row.path) : KyMovieClipRef();
        KyScreenFontRenderDelegate* text = m_hudTexts[kFirstWarningText + i];
        if (clip.IsValid())
            AttachText(text, clip);
        else
            text->SetTarget(nullptr);
    }
}

// A line number outside the table gives an empty string. A row without an action gives just its
// words, while the others also name the key or button that this user has for the action.
KyStringFixed<128> KyTutorialTaskManagerComponent::SignLine(int32_t line, int32_t user)
{
    if (line < 0 || line >= kSignTextCount)
        return KyStringFixed<128>();
    const SignText& row = kSignTexts[line];
    const char* words = KyGetLocalizedText(row.key);
    if (row.action[0] == '\0')
        return KyStringFixed<128>(words != nullptr ? words : "");
    return KyControlsText::LabelWithKey(words, KyHash::Compute(row.action), user);
}

void KyTutorialTaskManagerComponent::CreateIntroSignTexts()
{
    // Called in every post tick, so a sign that is not there yet is simply tried again on the next
    // one.
    if (m_signsBuilt)
        return;
    KyMovieClipObject* sign = FindLevelEntityClip("introtutorialsign1");
    if (sign == nullptr)
        return;
    // Set only after the sign has been found. ReleaseSignTexts does not reset it, so the texts are
    // not built a second time after a release.
    m_signsBuilt = true;
    ReleaseSignTexts();
    // The sign's board is a drawing without words: its lines are printed on
    // the anchors in every language, English too.
    const uint32_t language = KyLocalizationUtils::GetLanguageId();
    // In these languages the "Shoot" and "Dodge" lines get smaller lettering below.
    const bool compact = KyLocalizationUtils::IsAsianLanguage(language) || language == kLanguageSpanish ||
                         language == kLanguageBrazilian || language == kLanguageRussian;
    for (int32_t i = 0; i < kSignTextCount; ++i)
    {
        const SignText& row = kSignTexts[i];
        auto* text = new KyScreenFontRenderDelegate();
        // Stored at once, so that ReleaseSignTexts owns it from here on.
        m_signTexts[i] = text;
        text->SetStyle(0, row.colour, row.scale, row.alignment, 255u, 0.0f);
        // The first player's keys: the board stands where he begins.
        if (row.action[0] != '\0')
            text->SetText(SignLine(i, 0).CStr(), false);
        else
            text->SetText(row.key, true);
        if (row.maxWidth > 0.0f)
            text->SetMaxWidth(row.maxWidth);
        if (row.fitShare > 0.0f)
            text->SetFitVerticalShare(row.fitShare);
        if (compact && std::strcmp(row.child, "text8") == 0)
        {
            // Set after SetStyle so that it replaces the row's scale. Of the row's 1.119729, text8
            // keeps the full x and 90 per cent of y, while text9 gets 90 and 80 per cent.
            text->SetScaleXY(1.119729f, 1.007756f);
            text->SetTransform(TranslationY(-6.0f));
        }
        if (compact && std::strcmp(row.child, "text9") == 0)
            text->SetScaleXY(1.007756f, 0.8957828f);
        AttachText(text, sign->GetChildByName(row.child));
    }
}
