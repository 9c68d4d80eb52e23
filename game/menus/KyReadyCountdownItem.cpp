/*
 * Adapts a countdown menu item to the interface the ready timer counts with, passing each call on
 * to the item. It also holds the helpers that screens use to find that item, decide when they may
 * be left and place things at the view's centre.
 */
#include "game/menus/KyReadyCountdownItem.h"

#include "engine/core/KyEngine.h"
#include "engine/input/KyGameUserBase.h"
#include "game/story/KyPlayerSetupTimerMenuItem.h"

KyReadyCountdownItem::KyReadyCountdownItem() : m_item(new KyPlayerSetupTimerMenuItem()) {}

// Defined here, where the item's full type is known; the header only forward-declares it.
KyReadyCountdownItem::~KyReadyCountdownItem() = default;

std::unique_ptr<IKyReadyCountdown> KyReadyCountdownItem::Create() { return std::make_unique<KyReadyCountdownItem>(); }

KyPlayerSetupTimerMenuItem* KyReadyCountdownItem::ItemOf(const KyGameMenuReadyTimer* timer)
{
    // The cast yields null for another kind of countdown as well as for a timer without one.
    const auto* countdown = timer != nullptr ? dynamic_cast<KyReadyCountdownItem*>(timer->GetCountdown()) : nullptr;
    return countdown != nullptr ? countdown->GetItem() : nullptr;
}

float KyReadyCountdownItem::GetRemaining() const { return m_item->GetRemainingTime(); }
void KyReadyCountdownItem::SetRemaining(float seconds) { m_item->SetRemainingTime(seconds); }
bool KyReadyCountdownItem::IsActive() const { return m_item->IsActive(); }
bool KyReadyCountdownItem::IsExpired() const { return m_item->IsExpired(); }
void KyReadyCountdownItem::Pause() { m_item->Pause(); }
void KyReadyCountdownItem::Resume() { m_item->Resume(); }
bool KyReadyCountdownItem::IsPaused() const { return m_item->IsPaused(); }
void KyReadyCountdownItem::SetTime(float seconds) { m_item->SetTime(seconds); }
void KyReadyCountdownItem::Stop() { m_item->Reset(); }

bool KyReadyCountdownItem::Plays(const KyGameUserBase* user)
{
    // A session index of -1 means no place in the session.
    return user != nullptr && (user->HasPlatformUser() || user->GetSessionPlayerIndex() != -1);
}

bool KyReadyCountdownItem::ReadyToLeave(const KyGameUserManagerBase* users, const KyGameMenuReadyTimer& timer,
                                        bool takesAccepts)
{
    bool anyPlays = false;
    // Stops at the first user who plays. A null manager counts as nobody playing.
    for (int32_t i = 0; users != nullptr && i < users->GetUserCount() && !anyPlays; ++i)
        anyPlays = Plays(users->GetActiveGameUser(i));
    // With a player present takesAccepts is ignored and only the timer decides.
    return anyPlays ? timer.IsAllReady() : takesAccepts;
}

void KyReadyCountdownItem::ViewCentre(float& x, float& y)
{
    const KyEngine* engine = KyEngine::GetInstance();
    // Each axis falls back by itself: a view 1920 wide with height 0 gives (960, 360).
    x = (engine != nullptr && engine->GetGameViewWidth() > 0 ? float(engine->GetGameViewWidth()) : 1280.0f) * 0.5f;
    y = (engine != nullptr && engine->GetGameViewHeight() > 0 ? float(engine->GetGameViewHeight()) : 720.0f) * 0.5f;
}
