// The lockbox level menu inside its level: the trigger zones the players
// stand in, Interact and Back, the muffled music and the exit through the
// floor.
#include "game/menus/lockbox/KyLockboxLevelMenu.h"
#include "game/menus/KyPlayerSetupMenuItem.h"
#include "game/menus/lockbox/KyLockboxLevelMenu_local.h"
#include "game/menus/lockbox/KyShopMenuItem.h"

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "engine/input/KyDuvevGamePad.h"
#include "engine/media/KyAudioManager.h"
#include "engine/ui/KyButtonHelp.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/menus/lockbox/KyMothershipLicenseV3MenuItem.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/camera/KyGameplayCameraRecords.h"
#include "game/components/KyLevelQueries.h"
#include "game/components/KyTriggerComponent.h"
#include "game/components/KyGraphicComponent.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyInformPickupTakenMessage.h"
#include "game/online/KyGameSessionUtils.h"

namespace
{
using namespace KyLockboxLevelMenuDefs;

constexpr uint32_t kMsgTrigger = KyHash::Compute("Trigger");
constexpr uint32_t kMsgPickupTaken = KyHash::Compute("InformPickupTaken");
// The level is about to go (a restart, the end of the visit): the shop's
// copies of its clips go first.
constexpr uint32_t kMsgPreDestroyLevel = KyHash::Compute("InformPreDestroyLevel");
constexpr uint32_t kMsgDestroyLevelManager = KyHash::Compute("InformDestroyLevelManager");
constexpr uint32_t kLevelMessages[] = {kMsgPickupTaken, kMsgPreDestroyLevel, kMsgDestroyLevelManager};
constexpr uint32_t kMsgCanActivate = KyHash::Compute("Character.CanActivateLockboxLevelItem");
constexpr uint32_t kMsgActiveRelic = KyHash::Compute("QueryCurrentlyActiveRelicId");
constexpr uint32_t kSpeedDemonRelic = KyHash::Compute("speeddemon");
constexpr uint32_t kMsgPushOverride = KyHash::Compute("PushOverridePlayerControl");
constexpr uint32_t kMsgPopOverride = KyHash::Compute("PopOverridePlayerControl");
constexpr uint32_t kMsgExitPort = KyHash::Compute("RequestExitMothershipPort");
constexpr uint32_t kMsgCinematic = KyHash::Compute("RequestCinematicCamera");
constexpr uint32_t kMsgAcceleratedWaterfalls = KyHash::Compute("EnableAcceleratedDuvevWaterfalls");
constexpr int32_t kExitTargetAll = 1;
constexpr uint8_t kExitSendFlags = 3;
// The smallest positive float: the exit centre when the exit has no bounds.
constexpr float kNoExitCentre = 1.1754944e-38f;

constexpr uint32_t kMsgVolumeEnabled = KyHash::Compute("Collision.ActivateFixtureForVolume");
constexpr uint32_t kMsgVolumeCentre = KyHash::Compute("QueryVolumeShapeCenter");
// The trigger volumes' kind in the collision component.
constexpr uint32_t kTriggerVolumeKind = 3;
}  // namespace

KyLockboxLevelMenu::KyLockboxLevelMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link)
    : KyLevelSetupMenu(users, link)
{
    m_receiver = new KyEntityMessageReceiver<KyLockboxLevelMenu>(this);
    m_receiver->AddRef();
}

KyLockboxLevelMenu::~KyLockboxLevelMenu()
{
    DestroyShopMenuItem();
    DestroyLevelItems();
    DestroyLicenseItem();
    DestroyPanelItems();
    ListenForProfiles(false);
    ListenForSessionUsers(false);
    DetachLevel();
    m_receiver->SetOwner(nullptr);
    if (m_receiver->IsAlive())
        m_receiver->Destroy();
    m_receiver->Release();
}

void KyLockboxLevelMenu::AttachLevel()
{
    DetachLevel();
    // The zones each get a trigger component when they have none; the
    // menu's receiver hears who enters and leaves them.
    for (int32_t zone = 0; zone < kZoneCount; ++zone)
    {
        const KyEntityHandle handle = KyLevelUtils::FindEntityByLevelEntityName(kZoneEntityNames[zone]);
        KyTriggerComponent* trigger = KyTriggerComponent::FindOrCreate(handle.Get());
        if (trigger == nullptr)
            continue;
        trigger->AddListener(m_receiver->GetHandle());
        m_zoneEntities[zone] = handle;
    }
    m_licenseTerminalEnabled = m_zoneEntities[kZoneLicense].Get() != nullptr;
    m_trainShopFront = KyLevelUtils::FindEntityByLevelEntityName(kTrainShopFrontName);
    m_licenseKiosk = KyLevelUtils::FindEntityByLevelEntityName("licensev3");
    // The curtain rests rolled up on its last frame, the gauge empty.
    KyMovieClipRef curtain = GetTrainShopCurtainClip();
    curtain.GotoFrame(curtain.GetTotalFrames(), true);
    GetTrainShopRerollClip().GotoFrame(1, true);
    m_rerollAnimationTimer = 0.0f;
    // The level (and with it its HUD) may be new: the hidden HUDs go out again.
    m_hiddenHudsDelivered = false;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        for (uint32_t id : kLevelMessages)
            entities->SubscribeToMsg(m_receiver->GetHandle(), id);
}

void KyLockboxLevelMenu::DetachLevel()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        for (uint32_t id : kLevelMessages)
            entities->UnSubscribeToMsg(m_receiver->GetHandle(), id);
    for (KyEntityHandle& handle : m_zoneEntities)
    {
        if (KyTriggerComponent* trigger = KyTriggerComponent::Find(handle.Get()))
            trigger->RemoveListener(m_receiver->GetHandle());
        handle = KyEntityHandle();
    }
    m_trainShopFront = KyEntityHandle();
    for (uint32_t& mask : m_zoneMasks)
        mask = 0;
}

void KyLockboxLevelMenu::Refresh()
{
    ++m_refreshCount;
    if (!m_loaded)
        return;
    AttachLevel();
    CreateShopMenuItem();
    // The rebuilt level's aliens are new: the prompts and the players'
    // panels are made again and the first panels open as on arrival (after
    // a failed mission once each alien has landed). The terminal keeps its
    // rows and binds the new level's screen.
    CreateLevelItems();
    CreatePanelItems();
    m_openSetupPanels = 0;
    m_pendingFirstPanels = m_postFail ? 0xFu : 0u;
    if (!m_postFail)
        OpenFirstPanels();
    if (m_licenseItem != nullptr)
        m_licenseItem->BindScene();
}

void KyLockboxLevelMenu::SetLowPass(float hz) const
{
    if (KyAudioManager* audio = KyAudioManager::PeekInstance())
        audio->SetDspParameter(kLowPassUnit, hz);
}

int32_t KyLockboxLevelMenu::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() == kMsgPreDestroyLevel || message.GetId() == kMsgDestroyLevelManager)
    {
        DestroyShopMenuItem();
        return kMsgResultNotHandled;
    }
    if (message.GetId() == kMsgPickupTaken)
    {
        // The registry's record comes by value, a player's pickup as the HUD's record.
        KyPickupTakenInfo info = message.GetArgument<KyPickupTakenInfo>();
        if (const KyLootHudParticleStruct* loot = message.GetPointerArgument<KyLootHudParticleStruct>())
            info.kind = loot->kind;
        if (info.kind == kMothershipCoinPickupKind)
            SendAddFirstMothershipCoin();
        return kMsgResultHandled;
    }
    if (message.GetId() != kMsgTrigger)
        return HandlePanelMessage(message);
    const KyEntityHandle source = KyTriggerMessage::GetSourceHandle(message);
    const KyEntity* other = KyTriggerMessage::GetOtherHandle(message).Get();
    const int32_t user = KyGameEntityUtils::GetEntityPlayerSlot(other);
    if (source.Get() == nullptr || user < 0 || user > 3)
        return kMsgResultNoMatch;
    for (int32_t zone = 0; zone < kZoneCount; ++zone)
    {
        if (m_zoneEntities[zone].GetIndex() == 0 || m_zoneEntities[zone].GetIndex() != source.GetIndex())
            continue;
        if (KyTriggerMessage::GetFlag(message) == KyTriggerMessage::kFlagEntered)
        {
            // Where this machine's players may vote to start the mission.
            if (zone == kZoneExitToMission && (m_zoneMasks[user] & (1u << zone)) == 0 && IsLocalUser(user))
                KyLog(kLogStatus, g_logChannelDefault, "KyLockboxLevelMenu::HandleMessage",
                      "User %d stands at the licence terminal's mission exit point", user);
            m_zoneMasks[user] |= 1u << zone;
        }
        else
            m_zoneMasks[user] &= ~(1u << zone);
    }
    return kMsgResultHandled;
}

KyMovieClipRef KyLockboxLevelMenu::GetTrainShopCurtainClip() const
{
    return LockboxLevelEntityClip(m_trainShopFront.Get()).GetChild("curtain");
}

KyMovieClipRef KyLockboxLevelMenu::GetTrainShopRerollClip() const
{
    return LockboxLevelEntityClip(m_trainShopFront.Get()).GetChild("reroll");
}

void KyLockboxLevelMenu::UpdateTrainShop(float dt)
{
    KyMovieClipRef curtain = GetTrainShopCurtainClip();
    if (curtain.IsPlaying() && curtain.GetCurrentFrame() >= curtain.GetTotalFrames())
        curtain.Stop();
    // The reroll gauge: a frame on while anybody holds the reroll row, a
    // frame back otherwise.
    m_rerollAnimationTimer += dt;
    while (m_rerollAnimationTimer >= kRerollAnimationStep)
    {
        m_rerollAnimationTimer -= kRerollAnimationStep;
        KyMovieClipRef reroll = GetTrainShopRerollClip();
        const uint16_t frame = reroll.GetCurrentFrame();
        if (m_heldRerollUser >= 0 || m_remoteRerollHolds != 0)
        {
            if (frame < reroll.GetTotalFrames())
                reroll.GotoFrame(uint16_t(frame + 1), true);
        }
        else if (frame > 1)
            reroll.GotoFrame(uint16_t(frame - 1), true);
    }
}

bool KyLockboxLevelMenu::IsUserInZone(int32_t user, int32_t zone) const
{
    return user >= 0 && user < 4 && zone >= 0 && zone < kZoneCount && (m_zoneMasks[user] & (1u << zone)) != 0;
}

KyEntity* KyLockboxLevelMenu::UserAlien(int32_t user) const
{
    return user >= 0 && user < 4 ? KyGameEntityUtils::GetPlayerEntity(user) : nullptr;
}

// --- Interaction -----------------------------------------------------------------------------

void KyLockboxLevelMenu::NotePanelInput(int32_t user)
{
    if (user >= 0 && user < 4 && IsSetupPanelShown(user))
        m_panelInputUsers |= 1u << user;
}

void KyLockboxLevelMenu::UpdateInput()
{
    KyGameUserManagerBase* users = GetUserManager();
    // Nothing while another menu (the pause menu, a prompt) covers the level.
    KyMenuManager* menus = KyMenuManager::PeekInstance();
    const bool covered = menus != nullptr && menus->IsMenuActive(GetName()) && !menus->IsMenuOnTop(GetName());
    const uint32_t panelInput = m_panelInputUsers;
    m_panelInputUsers = 0;
    if (users == nullptr || covered)
        return;
    int32_t holding = -1;
    for (int32_t user = 0; user < 4; ++user)
    {
        KyGameUserBase* gameUser = IsLocalUser(user) ? users->GetActiveGameUser(user) : nullptr;
        auto* pad = gameUser != nullptr && !gameUser->m_leaving
                        ? dynamic_cast<KyDuvevGamePad*>(gameUser->FindGamePad("DuvevGamePad"))
                        : nullptr;
        if (pad == nullptr)
            continue;
        const UserShopRecord& record = m_userRecords[user];
        KyInputActionHold& hold = pad->GetInteractHold();
        // On the reroll row Interact is held: the prompt shows how far, the
        // peers see who holds it, and the hold bought it once it completes.
        if (KyButtonHelp* glyph = m_prompts[user] != nullptr ? m_prompts[user]->GetGlyph() : nullptr)
            glyph->SetHoldProgress(record.holdPrompt, record.holdPrompt ? hold.GetHoldProgress() : 0.0f);
        if (record.holdPrompt && record.controlledSlot == kRerollSlot && hold.GetHoldProgress() > 0.0f)
            holding = user;
        // The menu pads' accept and Back go to a shown setup panel; the
        // press that closed one (the keyboard's Enter is both) is not also
        // an Interact.
        if (m_timeSinceActivation <= kInteractGuardSeconds || IsSetupPanelShown(user) ||
            (panelInput & (1u << user)) != 0)
            continue;
        if (record.holdPrompt)
        {
            if (hold.m_holdComplete && CanActivateLockboxLevelItem(user))
            {
                OnInteract(user);
                hold.RestartHold();
                hold.BlockUntilRelease();
            }
            continue;
        }
        if (pad->GetAction(kPadInteractAction).m_pressed && CanActivateLockboxLevelItem(user))
            OnInteract(user);
    }
    SetHeldRerollUser(holding);
}

bool KyLockboxLevelMenu::CanActivateLockboxLevelItem(int32_t user) const
{
    KyEntity* alien = UserAlien(user);
    if (alien == nullptr)
        return true;
    KyEntityMessage can(kMsgCanActivate);
    if (alien->HandleMessage(can) != kMsgResultHandled)
        return false;
    KyEntityMessage relic(kMsgActiveRelic);
    relic.SetResult<uint32_t>(0xFFFFFFFFu);
    alien->HandleMessage(relic);
    return relic.GetResult<uint32_t>() != kSpeedDemonRelic;
}

bool KyLockboxLevelMenu::OnInteract(int32_t user)
{
    if (user < 0 || user > 3)
        return false;
    if (!m_loaded)
        return true;
    // The licence terminal: a user at it buys at its purchase point and
    // votes at its mission exit point; one who walks up to it takes the
    // whole group in.
    if (m_licenseTerminalEnabled && m_licenseItem != nullptr)
    {
        if (m_userRecords[user].usingLicenseTerminal)
        {
            if (IsUserInZone(user, kZonePurchaseCoin))
            {
                m_licenseItem->OnAcceptSelection(user);
                return true;
            }
            if (IsUserInZone(user, kZoneExitToMission))
            {
                m_licenseItem->OnRPadLeft(user);
                return true;
            }
        }
        else if (IsUserInZone(user, kZoneLicense))
        {
            KyGameUserManagerBase* users = GetUserManager();
            for (int32_t i = 0; i < 4; ++i)
                if (users != nullptr && users->GetActiveGameUser(i) != nullptr)
                    EnterLicenseTerminal(i);
            m_licenseBroadcastTimer = kLicenseBroadcastNow;
            KyMenuUtils::PlayMenuSound(5);
            KyLog(kLogStatus, g_logChannelDefault, "KyLockboxLevelMenu::OnInteract",
                  "User %d takes the group to the licence terminal", user);
            return true;
        }
    }
    if (IsUserInZone(user, kZoneExit))
    {
        if (m_licenseTerminalEnabled || (m_exitReadyUsers & (1u << user)) != 0)
            return true;
        if (PushOverridePlayerControl(user, 0))
            SetExitReady(user, true);
        return true;
    }
    if (IsUserInZone(user, kZoneSetup))
    {
        OpenThirdSetupPanel(user);
        return true;
    }
    // At the shop: the slot the user holds is bought.
    if (m_shopItem != nullptr && m_userRecords[user].controlsShopItem && !m_userRecords[user].compareRefreshPending)
        m_shopItem->OnAcceptSelection(user);
    return true;
}

bool KyLockboxLevelMenu::OnBack(int32_t user)
{
    if (m_localExitCountdown > 0.0f)
        return true;
    NotePanelInput(user);
    // A setup panel takes Back first; the lockbox that may be left closes.
    if (const int32_t index = ShownSetupRecord(user, &PanelRecord::firstSetup);
        index >= 0 && m_panels[index].firstSetup->CanLeaveLockbox(1))
    {
        CloseSetupPanel(user);
        ResetUserPanelTimer(user);
        return true;
    }
    if (KyPlayerSetupMenuItem* panel = GetShownSetupPanel(user))
    {
        const bool taken = panel->OnBack(user);
        if (taken)
            ResetUserPanelTimer(user);
        return taken;
    }
    // At the terminal Back takes the vote to start the mission back, until
    // the mission starts.
    if (m_licenseTerminalEnabled && user >= 0 && user < 4 && IsLicenseUserReady(user))
    {
        if (m_licenseItem == nullptr || m_licenseItem->IsMissionStarting())
            return false;
        SetLicenseReady(user, false);
        PopOverridePlayerControl(user);
        ResetUserPanelTimer(user);
        return true;
    }
    if (user < 0 || user > 3 || m_licenseTerminalEnabled || (m_exitReadyUsers & (1u << user)) == 0)
        return false;
    if (PopOverridePlayerControl(user))
        SetExitReady(user, false);
    ResetUserPanelTimer(user);
    return true;
}

bool KyLockboxLevelMenu::CanUserPause(int32_t userIndex) const
{
    if (userIndex < 0 || userIndex > 3 || (m_licenseItem != nullptr && m_licenseItem->IsMissionStarting()) ||
        m_panelTimers[userIndex] <= kPauseAfterPanelSeconds)
        return false;
    return !IsSetupPanelShown(userIndex);
}

void KyLockboxLevelMenu::SetExitReady(int32_t user, bool ready)
{
    if (ready)
        m_exitReadyUsers |= 1u << user;
    else
        m_exitReadyUsers &= ~(1u << user);
    m_exitReadyEvent.Invoke(user, ready);
    // The session monitor counts the vote of the group; without it the
    // machine leaves once all its own players stand ready.
    if (m_host != nullptr)
    {
        m_host->SetLockboxReadyFlag(2, user, ready ? 1 : 0);
        return;
    }
    if (!ready)
        return;
    for (int32_t i = 0; i < 4; ++i)
        if (IsLocalUser(i) && (m_exitReadyUsers & (1u << i)) == 0)
            return;
    RequestExit();
}

bool KyLockboxLevelMenu::PushOverridePlayerControl(int32_t user, uint32_t bits)
{
    KyEntity* alien = UserAlien(user);
    if (alien == nullptr)
        return false;
    KyEntityMessage message(kMsgPushOverride);
    message.SetArgument<uint32_t>((bits & 3u) << 22);
    alien->HandleMessage(message);
    return true;
}

bool KyLockboxLevelMenu::PopOverridePlayerControl(int32_t user)
{
    KyEntity* alien = UserAlien(user);
    if (alien == nullptr)
        return false;
    KyEntityMessage message(kMsgPopOverride);
    alien->HandleMessage(message);
    return true;
}

// --- The exit --------------------------------------------------------------------------------

void KyLockboxLevelMenu::RequestExit()
{
    if (m_localExitCountdown > 0.0f)
        return;
    ++m_exitRequestCount;
    // Outside its level (nothing to walk out of) the menu leaves at once.
    const bool done = !m_loaded || StartFloorExit();
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage waterfalls(kMsgAcceleratedWaterfalls);
        waterfalls.SetArgument<bool>(true);
        entities->SendMsgToSubscribers(waterfalls);
    }
    if (done)
        ExitToNodeMap();
    else
        m_localExitCountdown = kFloorExitSeconds;
}

bool KyLockboxLevelMenu::StartFloorExit()
{
    KyEntity* floor = KyLevelUtils::FindEntityByLevelEntityName(kFloorEntityName).Get();
    if (floor == nullptr)
        return false;
    // The floor's collision switches its port's volumes off.
    bool opened = false;
    for (int32_t hole = 0; hole < kFloorHoleCount; ++hole)
    {
        KyStringFixed<64> volume;
        volume.Format("hole%d", hole);
        KyEntityMessage message(kMsgVolumeEnabled);
        message.SetArgument<KyStringFixed<64>*>(&volume);
        message.SetResult<bool>(false);
        opened = floor->HandleMessage(message) == kMsgResultHandled || opened;
    }
    if (!opened)
        return false;
    // The exit's centre: the centre of its trigger volume.
    float x = kNoExitCentre;
    float y = kNoExitCentre;
    if (KyEntity* exit = m_zoneEntities[kZoneExit].Get())
    {
        Math::KyVector2 centre;
        KyEntityMessage message(kMsgVolumeCentre);
        message.SetArgument<Math::KyVector2*>(&centre);
        message.SetResult<uint32_t>(kTriggerVolumeKind);
        if (exit->HandleMessage(message) == kMsgResultHandled)
            x = centre.x, y = centre.y;
    }
    bool anyone = false;
    for (int32_t user = 0; user < 4; ++user)
    {
        KyEntity* alien = UserAlien(user);
        if (alien == nullptr || !IsUserInZone(user, kZoneExit))
            continue;
        KyEntityMessage port(kMsgExitPort);
        port.SetArgument<float>(x);
        alien->HandleMessage(port);
        anyone = true;
    }
    if (!anyone)
        return true;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyCinematicCameraData camera;
        camera.mode = KyCinematicCameraData::kModeMoveToPoint;
        camera.blendTime = kExitCameraBlendSeconds;
        camera.x = x;
        // y grows downward: raised is smaller.
        camera.y = y - kExitCameraRaise;
        bool accepted = false;
        KyEntityMessage message(kMsgCinematic);
        message.SetArgument<KyCinematicCameraData*>(&camera);
        message.SetResult<bool*>(&accepted);
        entities->SendMsgToSubscribers(message);
    }
    return false;
}

void KyLockboxLevelMenu::ExitToNodeMap()
{
    static constexpr const char* kFunction = "KyLockboxLevelMenu::ExitToNodeMap";
    ++m_exitToNodeMapCount;
    m_localExitCountdown = 0.0f;
    KyGameUserManagerBase* users = GetUserManager();
    if (users != nullptr && users->IsHost() && m_owner != nullptr && m_owner->IsPostMission())
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Host is sending MSGID_JOIN_EXIT_POST_MISSION_LOCKBOX_LEVEL");
        uint8_t message[kExitToNodeMapSize] = {};
        KyGameSessionMessageDefs::WriteHeader(message, kMsgExitToNodeMap, kExitToNodeMapSize);
        const bool sent = m_sender != nullptr
                              ? m_sender(m_senderContext, message, kExitTargetAll, kExitSendFlags)
                              : !KyGameSessionUtils::CanSendMessage(false, kExitTargetAll, -1) ||
                                    KyGameSessionUtils::SendMessage(message, kExitTargetAll, kExitSendFlags, nullptr,
                                                                    nullptr);
        if (!sent)
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to inform remote users to transition to node map.");
    }
    m_exitEvent.Invoke();
}
