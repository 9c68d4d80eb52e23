#include "game/menus/KyReadyCountdownItem.h"

#include "game/story/KyPlayerSetupTimerMenuItem.h"

KyReadyCountdownItem::KyReadyCountdownItem() : m_item(new KyPlayerSetupTimerMenuItem()) {}

KyReadyCountdownItem::~KyReadyCountdownItem() = default;

std::unique_ptr<IKyReadyCountdown> KyReadyCountdownItem::Create() { return std::make_unique<KyReadyCountdownItem>(); }

KyPlayerSetupTimerMenuItem* KyReadyCountdownItem::ItemOf(const KyGameMenuReadyTimer* timer)
{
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
