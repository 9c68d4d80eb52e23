// The level HUD's mission displays: objective icons and the extraction
// marker, the waves of a bonus level, the intel meter, the horde alarm, the
// aggression meter, the extraction reminder and the connection indicator.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include <cstring>

#include "engine/core/KyLocalizationUtils.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyInformHudMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/online/KyGameServices.h"
#include "game/level/KyLevelUtils.h"
#include "game/mission/hud/KyCounterClips.h"
#include "game/mission/hud/KyLevelHudComponent.h"
#include "game/mission/hud/KyLevelHudComponent_local.h"
#include "game/online/KyGameUser.h"
#include "game/profile/KyLootUtils.h"
#include "net/session/IKyNetPlayer.h"

using namespace KyLevelHudLocal;

namespace
{
constexpr int32_t kDisplayDepth = 101;
// Bounds the objective icons obj0 to obj9 and also the wave icons that UpdateWaveProgress sets.
constexpr uint32_t kDisplayIconCount = 10;
constexpr float kDisplayWaveFrames = 47.0f;
constexpr uint32_t kDisplayMsgIntelBarFilled = KyHash::Compute("InformIntelBarFilled");
constexpr uint32_t kDisplayMsgGetCurrentGameMode = KyHash::Compute("GetCurrentGameMode");
constexpr uint32_t kDisplayMsgGroupPosition = KyHash::Compute("AiDirector.GetPlayerGroupPosition");
constexpr uint32_t kDisplayMsgGroupVelocity = KyHash::Compute("AiDirector.GetPlayerGroupVelocity");
constexpr uint32_t kDisplayMsgFaxPosition = KyHash::Compute("GetFaxMachinePosition");
// Indexed by the number of completed objectives, capped at 3, so any higher count stays on the
// last meter.
const char* const kDisplayMeters[] = {"meter", "meter1", "meter2", "meter3"};

KyMovieClipRef DisplayIcon(KyMovieClipObject* bar, uint32_t index)
{
    char name[8];
    std::snprintf(name, sizeof(name), "obj%u", index);
    return Child(bar, "objectiveicons").GetChild(name);
}

// Prefix and index form the child's name: 'c' with 3 looks up "c3".
KyMovieClipRef DisplayIndexed(KyMovieClipObject* node, char prefix, int32_t index)
{
    char name[8];
    std::snprintf(name, sizeof(name), "%c%d", prefix, index);
    return Child(node, name);
}
}  // namespace

KyMovieClipObject* KyLevelHudComponent::GetMotherTextsClip() const { return m_motherTextsClip.Get(); }

// The delay belongs to the current m_motherTextIndex, so this has to run again after the index
// changes.
void KyLevelHudComponent::ResetMotherTextDelay()
{
    // Without a delay list there is no hint (negative: nothing to index).
    m_motherTextDelay = KyLevelUtils::GetMotherTextReminderTime(m_motherTextIndex);
}

// Runs in two parts: a finished hint is put away first, then a chain of conditions decides whether
// the countdown to the next one may advance. The countdown stands still on any tick that leaves
// early.
void KyLevelHudComponent::UpdateMotherTexts(float dt)
{
    KyMovieClipObject* clip = m_motherTextsClip.Get();
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (m_waveMode || m_checkpointLevel || clip == nullptr || entities == nullptr)
        return;
    KyEntityMessage mode(kDisplayMsgGetCurrentGameMode);
    entities->SendMsgToSubscribers(mode);
    if (mode.GetInt32Result(0) == 2)
        return;
    // The health each panel was last told of its player.
    const bool alive = std::any_of(std::begin(m_panels), std::end(m_panels), [](const KyLevelHudPlayerPanel& p) {
        return p.m_player >= 0 && p.m_health > 0.0f;
    });
    // A shown hint holds its last frame until it is put away here.
    if (clip->IsActive() && clip->GetCurrentFrame() >= clip->GetFrameCount())
    {
        clip->GotoAndStop(1, true);
        clip->SetVisible(false);
        clip->SetActive(false);
    }
    // Read after the finished clip was deactivated, so a hint that has just ended no longer holds
    // back the next.
    const bool playing = clip->IsActive();
    if (!alive || m_extractBeamActive || !m_intelOutstanding)
        return;
    Math::KyVector2 group(0.0f, 0.0f);
    Math::KyVector2 velocity(0.0f, 0.0f);
    KyEntityMessage position(kDisplayMsgGroupPosition);
    // The message carries a pointer, so the answer is written straight into group. Without an
    // answer it stays at zero. The drop-off below travels by value instead and is read back from
    // the message.
    position.SetArgument<Math::KyVector2*>(&group);
    entities->SendMsgToSubscribers(position);
    KyEntityMessage fax(kDisplayMsgFaxPosition);
    fax.SetArgument(Math::KyVector2(0.0f, 0.0f));
    entities->SendMsgToSubscribers(fax);
    const Math::KyVector2 drop = fax.GetArgument<Math::KyVector2>();
    KyEntityMessage moving(kDisplayMsgGroupVelocity);
    moving.SetArgument<Math::KyVector2*>(&velocity);
    entities->SendMsgToSubscribers(moving);
    // Only the horizontal direction counts. A group moving right towards a drop-off on its right
    // gets no countdown; one standing still has sign 0, does not match, and is reminded.
    auto sign = [](float v) { return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0); };
    if (sign(velocity.x) == sign(drop.x - group.x))
        return;  // on the way to the drop-off
    KyMovieClipRef phone = Child(clip, "phone");
    // Hint n is drawn on phone frame n + 1, so the clip's frame count limits how many hints there
    // are.
    if (phone.GetTotalFrames() < m_motherTextIndex + 1 || m_motherTextDelay < 0.0f)
        return;  // no hint left
    // A playing hint or dropped papers hold back the countdown only until it is armed. Once armed,
    // it goes on regardless of them until the hint is shown.
    if (!m_motherHintArmed && (playing || m_droppedIntelPapers > 0))
        return;
    m_motherHintArmed = true;
    m_motherTextDelay -= dt;
    if (m_motherTextDelay > 0.0f)
        return;
    // Frame and text key both count from 1: index 0 uses frame 1 and "ksiMotherHint1".
    phone.GotoFrame(uint16_t(m_motherTextIndex + 1), true);
    char key[32];
    std::snprintf(key, sizeof(key), "ksiMotherHint%d", m_motherTextIndex + 1);
    m_motherHintText.SetText(key, true);
    KyMovieClipRef text = Child(clip, "text");
    // The text is attached again only when the clip it belongs on has changed.
    if (text.IsValid() && m_motherHintText.GetOwnerClip() != text.GetClip())
        m_motherHintText.SetTarget(text.GetClip());
    if (m_motherTextIndex < 127)
        ++m_motherTextIndex;
    // Follows the increment, so it loads the next hint's delay. This also replaces the countdown's
    // value, which may be below zero by now and would otherwise read as no hint left.
    ResetMotherTextDelay();
    m_motherHintArmed = false;
    clip->SetVisible(true);
    clip->SetActive(true);
    clip->GotoAndPlay(1);
}

void KyLevelHudComponent::UpdateLoot()
{
    KyScopedLock lock(m_lock);
    KyMovieClipObject* bar = m_objectiveBarClip.Get();
    if (bar == nullptr)
        return;
    const bool shown = m_hide[kHideLoot] <= 0;
    // The bar's four counters go with the group; the last two only ever
    // show their first frame.
    for (const char* name : {"loot1", "loot2", "loot3", "loot4"})
        ChildVisible(bar, name, shown);
    if (!shown)
        return;
    uint32_t first = 0;
    uint32_t second = 0;
    KyLootUtils::CountLootDisplay(m_userManager, m_lostItems, first, second);
    // Frame 1 stands for a count of zero, so 3 items show frame 4. The cap keeps the 16-bit cast
    // from wrapping.
    ChildFrame(bar, "loot1", uint16_t(std::min<uint32_t>(first + 1, 0xFFFFu)));
    ChildFrame(bar, "loot2", uint16_t(std::min<uint32_t>(second + 1, 0xFFFFu)));
}

// Adds one entry per modifier name, in the order the names arrive. That order later decides which
// slot of the strip an icon takes.
void KyLevelHudComponent::AddModifierIcon(const char* name)
{
    if (name == nullptr || name[0] == 0 || std::strcmp(name, "none") == 0)
        return;
    KyMovieClipObject* bar = m_objectiveBarClip.Get();
    const KyMovieClipRef icon = bar != nullptr ? bar->GetChildByPath("modifiers.m0.modifiers") : KyMovieClipRef();
    if (!icon.HasFrameLabel(name))
        return;  // a modifier the strip has no icon for
    for (const KyLevelHudModifierEntry* entry : m_modifiers)
        if (std::strcmp(entry->name.CStr(), name) == 0)
            return;
    // The list holds raw pointers, so the entry has to outlive its place in m_modifiers.
    auto* entry = new KyLevelHudModifierEntry();
    entry->name = name;
    const char* text = FindModifierText(name);
    // The text object is made only for a modifier that has a text; UpdateModifierIcons checks for
    // the null.
    if (text[0] != 0)
    {
        constexpr float kTextScale = 0.6514784f;
        const uint32_t language = KyLocalizationUtils::GetLanguageId();
        entry->text = new KyScreenFontRenderDelegate();
        entry->text->SetText(text, true);
        entry->text->SetMaxWidth(148.0f);
        entry->text->SetUniformScale(0.25f);
        entry->text->SetStyle(0, 0x2E2E2EFFu, kTextScale, 0, 0x000000FFu, 0.0f);
        // These languages keep the first scale and get a smaller second one.
        if (KyLocalizationUtils::IsAsianLanguage(language))
            entry->text->SetScaleXY(kTextScale, 0.5863305f);
        else if (language == 16)
            entry->text->SetScaleXY(kTextScale, 0.5342122f);
    }
    m_modifiers.push_back(entry);
}

void KyLevelHudComponent::UpdateModifierIcons(KyMovieClipRef strip)
{
    if (!strip.IsValid())
        return;
    if (m_modifiers.empty())
    {
        strip.SetVisible(false);
        return;
    }
    strip.SetVisible(true);
    // The strip has one frame per number of icons: three modifiers select frame 3, and the slots
    // m0 to m2 are then looked up on it.
    strip.GotoFrame(uint16_t(std::min<size_t>(m_modifiers.size(), 0xFFFF)), true);
    char name[8];
    for (size_t i = 0; i < m_modifiers.size(); ++i)
    {
        const KyLevelHudModifierEntry& entry = *m_modifiers[i];
        std::snprintf(name, sizeof(name), "m%u", unsigned(i));
        KyMovieClipRef slot = strip.GetChild(name);
        if (!slot.IsValid())
            continue;
        KyMovieClipRef icon = slot.GetChild("modifiers");
        // A slot with a "modifiers" child needs just the label jump; its text is not placed here.
        if (icon.IsValid())
        {
            icon.GotoLabel(entry.name.CStr(), true);
            continue;
        }
        // The older layout: the slot itself carries the labels and the text anchor.
        slot.GotoFrame(1, true);
        // The anchor's position is taken on frame 1, before the label jump, so that it can be
        // restored on the modifier's own frame.
        KyMovieClipRef label = slot.GetChild("label");
        float x = 0.0f;
        float y = 0.0f;
        label.GetPosition(x, y);
        slot.GotoLabel(entry.name.CStr(), true);
        if (entry.text == nullptr)
            continue;
        // Looked up again because the jump changed the slot's frame, and the child found earlier
        // belonged to frame 1.
        label = slot.GetChild("label");
        if (!label.IsValid())
        {
            // Detaches the text, which would otherwise stay tied to a label this frame does not
            // have.
            entry.text->SetTarget(nullptr);
            continue;
        }
        entry.text->SetTarget(label.GetClip());
        if (slot.GetCurrentFrame() != 1)
        {
            label.SetX(x);
            label.SetY(y);
        }
    }
}

void KyLevelHudComponent::SetIntelMeterVisible(uint32_t index, bool visible)
{
    ChildVisible(m_intelClip.Get(), kDisplayMeters[std::min<uint32_t>(index, 3)], visible);
}

// Fills the meter of the current objective count. With 50 frames, 0.5 gives frame 25; the clamp
// turns 0 into frame 1 and anything above 1 into the last frame.
void KyLevelHudComponent::SetIntelBar(float fraction)
{
    KyMovieClipRef meter = Child(m_intelClip.Get(), kDisplayMeters[std::min<uint32_t>(m_completedObjectives, 3)]);
    const int32_t frames = meter.GetTotalFrames();
    if (frames > 0)
        meter.GotoFrame(uint16_t(std::clamp(int32_t(float(frames) * fraction), 1, frames)), true);
}

void KyLevelHudComponent::UpdateIntelMeterVisibility()
{
    KyMovieClipObject* intel = m_intelClip.Get();
    if (intel == nullptr)
        return;
    bool visible = m_intelMode == 1 && !m_initialFall && m_hide[kHideIntel] <= 0;
    // During extraction the meter stays up only if it has moved off frame 1, its empty state.
    if (visible && m_extractBeamActive)
        visible = Child(intel, kDisplayMeters[std::min<uint32_t>(m_completedObjectives, 3)]).GetCurrentFrame() != 1;
    intel->SetVisible(visible);
}

void KyLevelHudComponent::UpdateExtractMarker()
{
    const int32_t e = GetExtractIndex();
    // The extract child's frame 1 marks the extraction icon and frame 2 is for the others. An
    // index outside 0..9 marks none of them.
    if (!m_waveMode)
        for (uint32_t i = 0; i < kDisplayIconCount; ++i)
            DisplayIcon(m_objectiveBarClip.Get(), i).GetChild("extract").GotoFrame(int32_t(i) == e ? 1 : 2, true);
    // Kept in wave mode too, where UpdateWaveProgress reads it to mark the extraction wave.
    m_extractIconIndex = e;
}

void KyLevelHudComponent::OnCompletedObjectives(uint32_t count)
{
    count = std::min<uint32_t>(count, 255);
    if (count != m_completedObjectives)
    {
        KyScopedLock lock(m_lock);
        // A new count switches to another meter, which must be drawn at the current value. Setting
        // the delay to its end and the shown value just below the target makes the next
        // TickDisplays fill it at once instead of waiting.
        m_intelDelay = kIntelFillDelay;
        m_intelShown = m_intelFraction - 0.001f;
    }
    // The old meter is hidden while m_completedObjectives still names it. Hiding comes before
    // showing because counts 3 and 4 share one meter; in the other order it would vanish.
    SetIntelMeterVisible(m_completedObjectives, false);
    m_completedObjectives = uint8_t(count);
    // Above 4 no meter is shown.
    if (count <= 4)
        SetIntelMeterVisible(count, true);
    KyMovieClipObject* bar = m_objectiveBarClip.Get();
    if (bar != nullptr && !m_waveMode)
    {
        const int32_t e = GetExtractIndex();
        // Objectives past the extraction index count as bonus: with index 2 and four completed,
        // icons 0 to 2 read "complete" and icon 3 "completebonus".
        for (uint32_t j = 0; j < count && j < kDisplayIconCount; ++j)
            DisplayIcon(bar, j).GotoLabel(int32_t(j) <= e ? "complete" : "completebonus", true);
        for (uint32_t j = count; j < kDisplayIconCount; ++j)
            DisplayIcon(bar, j).GotoLabel("idle", true);
    }
    // Comes last because the icons have just changed frame, and the marker is set on a child
    // inside them.
    UpdateExtractMarker();
}

// States 0, 1 and 2 are a wave to come, the current one and a completed one; 3, 4 and 5 are the
// same three for the extraction wave.
void KyLevelHudComponent::SetWaveIconState(int32_t index, int32_t state)
{
    KyMovieClipObject* wave = m_waveProgressClip.Get();
    KyMovieClipRef ring = DisplayIndexed(wave, 'c', index);
    if (ring.IsValid())
    {
        // Puts the ring back to its start, so a caller that wants progress on it has to set that
        // frame afterwards.
        ring.GotoFrame(1, true);
        ring.GetChild("extract").GotoFrame(state >= 3 ? 1 : 2, true);
        const bool current = state == 1 || state == 4;
        KyMovieClipRef background = ring.GetChild("ringbg");
        if (current)
            background.GotoAndPlay(1);
        else
            background.GotoFrame(1, true);
        background.SetVisible(current);
        ring.GetChild("ringlines").SetVisible(current);
    }
    DisplayIndexed(wave, 'w', index).GotoFrame(state == 2 || state == 5 ? 2 : 1, true);
}

// Switches the HUD over to waves. m_waveMode makes a second call do nothing, and the objective
// icons and intel meter give way to the wave clip.
void KyLevelHudComponent::StartWaveHud()
{
    if (m_waveMode)
        return;
    KyEntity* entity = GetEntity();
    KyMovieClipObject* bar = m_objectiveBarClip.Get();
    ChildVisible(bar, "objectiveicons", false);
    if (m_intelClip.Get() != nullptr)
    {
        // A clip still attached to a parent is taken off it before the handle lets go; an
        // unattached one is just released.
        if (m_intelClip.Get()->GetParent() != nullptr)
            m_intelClip.RemoveFromParentAndRelease();
        else
            m_intelClip.Release();
    }
    KyMovieClipHandle::NewMovieClip(m_waveProgressClip, "hud.waveprogress");
    KyMovieClipObject* wave = m_waveProgressClip.Get();
    // Set before the null check, so the mode changes even if the clip could not be made, and
    // before UpdateWaveCounter, which does nothing outside wave mode.
    m_waveMode = true;
    if (wave == nullptr)
        return;
    int32_t found = 0;
    // The clip itself decides how many icons there are: c0, c1 and so on are counted up to the
    // first one missing, at most 20.
    while (found < 20 && DisplayIndexed(wave, 'c', found).IsValid())
        SetWaveIconState(found++, 0);
    m_numObjectiveIcons = uint32_t(found);
    ChildFrame(wave, "meter", 1);
    ChildFrame(wave, "ones", 10);
    ChildFrame(wave, "tens", 1);
    wave->SetPositionXYZ(Math::KyVector3(639.45f, 358.9f, 0.0f));
    wave->SetVisible(true);
    if (entity != nullptr)
        entity->AddChild(wave, 0);
    // Replaces the starting digits 0 and 1 with the wave number already received, if any came in
    // before the clip existed.
    UpdateWaveCounter();
}

void KyLevelHudComponent::UpdateWaveProgress()
{
    KyMovieClipObject* wave = m_waveProgressClip.Get();
    if (!m_waveMode || wave == nullptr)
        return;
    const int32_t c = m_completedObjectives;
    const int32_t x = m_extractIconIndex;
    // A wave is running when the completed count is one behind the wave number: wave 3 with two
    // completed makes icon 2 the current one. Otherwise that icon is drawn as still to come.
    const bool current = c == int32_t(m_waveNumber) - 1;
    for (int32_t i = 0; i < int32_t(kDisplayIconCount); ++i)
    {
        if (i < c)
            SetWaveIconState(i, i == x ? 5 : 2);
        else if (i == c && current)
        {
            SetWaveIconState(i, i == x ? 4 : 1);
            // Must follow SetWaveIconState, which resets the ring to frame 1. The lower bound
            // keeps a progress near 0 off frame 0.
            DisplayIndexed(wave, 'c', i).GotoFrame(uint16_t(std::max(1, int32_t(m_waveProgress * kDisplayWaveFrames))),
                                                   true);
        }
        else
            SetWaveIconState(i, i == x ? 3 : 0);
    }
}

void KyLevelHudComponent::ShowExtractReminder(bool second)
{
    if (m_extractReminderClip.Get() != nullptr)
        return;  // one at a time
    KyMovieClipHandle::NewMovieClip(m_extractReminderClip,
                                    second ? "hud.extraction.reminder2" : "hud.extraction.reminder");
    KyMovieClipObject* reminder = m_extractReminderClip.Get();
    if (reminder == nullptr)
        return;
    reminder->SetPositionXYZ(Math::KyVector3(ScreenWidth() * 0.5f, ScreenHeight() * 0.5f, 0.0f));
    // The reminder plays once and then stays on its last frame until ReleaseExtractReminder takes
    // it away.
    reminder->SetPlayMode(KyMovieClipObject::kPlayHoldLastFrame);
    reminder->GotoAndPlay(1);
    AddToHudLayer(reminder, kDisplayDepth);
}

void KyLevelHudComponent::ReleaseExtractReminder()
{
    // Leaves the layer first, while the handle can still supply the clip.
    RemoveFromHudLayer(m_extractReminderClip.Get());
    m_extractReminderClip.Release();
}

// Rates the link by a weighted average over the remote players. With none, or without a user
// manager, the count stays 0 and the indicator is hidden.
void KyLevelHudComponent::UpdateConnection()
{
    KyMovieClipRef connection = BarChild(m_objectiveBarClip.Get(), kBarConnectionName);
    int32_t count = 0;
    uint64_t sum = 0;
    for (int32_t i = 0; m_userManager != nullptr && i < KyGameUserManagerBase::kMaxUsers; ++i)
    {
        // A slot that is empty or holds another kind of user gives null here and is skipped below.
        const KyGameUser* user = dynamic_cast<const KyGameUser*>(m_userManager->GetActiveGameUser(i));
        const IKyNetPlayer* player = user != nullptr ? user->GetNetworkPlayer() : nullptr;
        if (player == nullptr || player->IsLocal())
            continue;
        const int32_t weight = player->IsHost() ? 2 : 1;  // the host's link counts twice
        count += weight;
        sum += uint64_t(weight) * player->GetRoundTripTime();
    }
    if (count == 0)
    {
        connection.SetVisible(false);
        return;
    }
    connection.SetVisible(true);
    m_connectionFrame.Goto(connection, uint16_t(ConnectionFrame(sum, count)));
}

int32_t KyLevelHudComponent::ConnectionFrame(uint64_t sum, int32_t count)
{
    // The players' values are halved round trips: the average one-way time.
    const uint64_t average = count > 0 ? sum / (2u * uint64_t(count)) : 0;
    // Capped before narrowing, so a huge average cannot turn negative.
    return KyCounterClips::GetConnectionQualityFrame(int32_t(std::min<uint64_t>(average, INT32_MAX)));
}

void KyLevelHudComponent::TickDisplays(float dt)
{
    KyMovieClipObject* bar = m_objectiveBarClip.Get();
    // Every tick: the bar's children are found by their kept ids.
    const KyMovieClipRef top = bar != nullptr ? KyMovieClipRef(bar->GetClip(), bar) : KyMovieClipRef();
    const auto barChild = [&](int32_t name) {
        return bar != nullptr ? m_tickBarNames.Child(top, name) : KyMovieClipRef();
    };
    // Skipped in wave mode, since StartWaveHud hid these icons and this line would bring them
    // back.
    if (!m_waveMode)
        barChild(kTickObjectiveIconsName).SetVisible(m_hide[kHideObjectiveIcons] < 1);
    // Horde alarm: five seconds, then back to frame 1.
    if (m_hordeTimer >= 0.0f)
    {
        m_hordeTimer -= dt;
        // A negative timer means no alarm, so the end is handled once, on the tick that crosses
        // zero.
        if (m_hordeTimer < 0.0f)
        {
            StartHordeAlarm(false);
            m_snapshotDirty = true;
        }
    }
    barChild(kTickHordeName).SetVisible(m_hide[kHideHorde] < 1);
    KyMovieClipRef aggression = barChild(kTickAggressionName);
    aggression.SetVisible(m_hide[kHideAggression] < 1);
    m_tickBarNames.Child(aggression, kTickWarningName).SetVisible(m_extractBeamActive);
    KyMovieClipRef level = m_tickBarNames.Child(aggression, kTickAggressionLevelName);
    // The animation is stopped on its last frame and the request cleared; otherwise the branch
    // below would start it again. That branch restarts a clip that stands still before it has
    // finished.
    if (level.IsPlaying() && level.GetCurrentFrame() >= level.GetTotalFrames())
    {
        level.Stop();
        m_aggressionAnimPending = false;
    }
    else if (!level.IsPlaying() && m_aggressionAnimPending)
        level.Play();
    UpdateIntelMeterVisibility();
    // Held to the end of the function, as the message handlers change the same intel values under
    // this lock.
    KyScopedLock lock(m_lock);
    if (m_intelMode == 1 && m_intelShown < m_intelFraction)
    {
        // A gain waits out the delay first, then the bar climbs at a fixed rate. Reaching the
        // target sets the delay back to 0, so the next gain waits again.
        if (m_intelDelay < kIntelFillDelay)
            m_intelDelay += dt;
        else
        {
            // The cap makes the shown value land exactly on the target, which ends the filling.
            m_intelShown = std::min(m_intelShown + kIntelFillRate * dt, m_intelFraction);
            if (m_intelShown >= m_intelFraction)
                m_intelDelay = 0.0f;
        }
        SetIntelBar(m_intelShown);
        if (m_intelShown >= 1.0f)
            Broadcast(kDisplayMsgIntelBarFilled);
    }
}

// Returns 1 for a message acted on, 2 for a progress message without its data, and -1 for an id
// that is not one of these.
int32_t KyLevelHudComponent::HandleDisplayMessage(KyEntityMessage& message, uint32_t id)
{
    switch (id)
    {
    case KyHash::Compute("InformProgress"):
    {
        const KyInformProgressMessage::tInformProgressInfo* info = KyInformProgressMessage::GetProgressInfo(message);
        if (info == nullptr)
            return 2;
        message.SetFlag(KyEntityMessage::kFlagHandled);
        KyScopedLock lock(m_lock);
        if (KyMovieClipObject* bar = m_objectiveBarClip.Get())
        {
            const float n = float(bar->GetFrameCount());
            const float q = std::clamp(float(info->progress) / 100.0f, 0.0f, 1.0f);
            // The bar's frames run backwards, from the last at 0 percent to the first at 100. With
            // 21 frames, 25 percent gives -20 * 0.25 + 21 + 0.5 = 16.5, so frame 16.
            bar->GotoAndStop(uint16_t(int32_t((1.0f - n) * q + n + 0.5f)), true);
        }
        return 1;
    }
    case KyHash::Compute("InformNumCompleteObjectives"):
        OnCompletedObjectives(message.GetArgument<uint32_t>());
        return 1;
    case KyHash::Compute("InformNumObjectivesBeforeExtractEnabled"):
        // Turns a count into an icon index: 3 objectives put the marker on icon 2.
        m_objectivesBeforeExtract = int32_t(message.GetArgument<uint32_t>()) - 1;
        UpdateExtractMarker();
        return 1;
    case KyHash::Compute("SetMultiplayerDeltaRequiredObjectives"):
        // Also a count turned into an index, but held at 0 or above.
        m_multiplayerExtractIndex = std::max(message.GetInt32Argument() - 1, 0);
        UpdateExtractMarker();
        return 1;
    case KyHash::Compute("OnLevelTypeChanged"):
        if (message.GetInt32Argument() == 1)
            StartBonusIntro();
        return 1;
    case KyHash::Compute("InformPercentageAssassinationComplete"):
    {
        const float fraction = message.GetArgument<float>();
        const int8_t wave = message.GetResult<int8_t>();
        // The wave number travels in the message's result and the fraction in its argument. The
        // number is kept even outside wave mode, where the counter is not drawn, so StartWaveHud
        // can show it later.
        if (wave > 0 && uint8_t(wave) != m_waveNumber)
        {
            m_waveNumber = uint8_t(wave);
            UpdateWaveCounter();
        }
        // A fraction that is not finite leaves the last progress in place.
        if (m_waveMode && std::isfinite(fraction))
        {
            m_waveProgress = std::clamp(fraction, 0.0f, 1.0f);
            ChildFrame(m_waveProgressClip.Get(), "meter",
                       uint16_t(std::max(1, int32_t(m_waveProgress * kDisplayWaveFrames))));
        }
        return 1;
    }
    case KyHash::Compute("InformHordeSpawn"):
        message.SetFlag(KyEntityMessage::kFlagHandled);
        StartHordeAlarm(true);
        // TickDisplays counts this down and ends the alarm.
        SetHordeTimer(kHordeAlarmTime);
        return 1;
    case KyHash::Compute("InformAggressionLevel"):
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        KyScopedLock lock(m_lock);
        const float a = message.GetArgument<float>();
        KyMovieClipRef aggression = Child(m_objectiveBarClip.Get(), "aggression1");
        const int32_t n = aggression.GetTotalFrames();
        // Full aggression is frame 1 and none is the last. With 11 frames, 0.25 gives 10 * 0.75 +
        // 1 = 8.5, cut to frame 8.
        if (n > 0 && std::isfinite(a))
            aggression.GotoFrame(uint16_t(int32_t(float(n - 1) * (1.0f - std::clamp(a, 0.0f, 1.0f)) + 1.0f)), true);
        return 1;
    }
    case KyHash::Compute("InformAggressionLevelChange"):
        Child(m_objectiveBarClip.Get(), "aggression1").GetChild("agglevel").GotoAndPlay(1);
        // Lets TickDisplays resume the animation if it is found stopped, until its last frame is
        // reached.
        m_aggressionAnimPending = true;
        return 1;
    case KyHash::Compute("GameModeChanged"):
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        KyScopedLock lock(m_lock);
        // Mode 1 starts the intel meter and the hints from the beginning. The index is cleared
        // before the delay is loaded, because the delay is looked up by it. Any other mode just
        // turns the meter off.
        if (message.GetInt32Argument() == 1)
        {
            m_intelMode = 1;
            m_intelFraction = m_intelShown = m_intelDelay = 0.0f;
            SetIntelBar(0.0f);
            m_motherTextIndex = 0;
            ResetMotherTextDelay();
        }
        else
            m_intelMode = 0;
        return 1;
    }
    case KyHash::Compute("AllIntelPapersGathered"):
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        KyScopedLock lock(m_lock);
        m_intelMode = 0;
        ResetMotherTextDelay();
        // Arming here lets the countdown start without waiting for a playing hint or dropped
        // papers, and m_intelOutstanding opens the check in UpdateMotherTexts that blocks hints
        // until now.
        m_motherHintArmed = true;
        m_intelOutstanding = true;
        return 1;
    }
    case KyHash::Compute("ShowExtractReminder"):
        ShowExtractReminder(message.GetArgument<bool>());
        return 1;
    default:
        return -1;
    }
}
