/*
 * Turns the damage that players deal into score on their profiles, and keeps a game-wide
 * performance value that it announces to subscribers. BeginSession creates a message receiver and
 * subscribes it; HandleMessage passes damage to HandleDamageTaken and stores the multiplier that
 * later hits use. EndSession and DetachReceiver both go through ReleaseReceiver and differ only in
 * whether the subscriptions are removed. SetPerformance is independent of that path and needs no
 * session.
 */
#include "game/online/KyGamePerformance.h"

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/online/KyDamageMessage.h"
#include "game/online/KyPlayerCharacterQueries.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGlobalSettings.h"
#include "game/data/KyPerformanceScoreDataManager.h"
#include "engine/input/KyGameUserBase.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/IKyProfileQueries.h"

namespace
{
constexpr uint32_t kPerformanceDamageTaken = KyHash::Compute("PlayerStatsDamageTaken");
constexpr uint32_t kPerformanceMultiplier = KyHash::Compute("SetMultiplayerPerformancePointMultiplier");
constexpr uint32_t kPerformanceChanged = KyHash::Compute("InformChangePerformance");
}  // namespace

KyGamePerformance::KyGamePerformance(KyEntityMgr* entities, KyGameUserManagerBase* users)
    : m_entityMgr(entities), m_users(users)
{
}

KyGamePerformance::~KyGamePerformance()
{
    // The receiver may be held elsewhere, so its pointer back to this object is cleared before the
    // reference is dropped.
    if (m_receiver.Get() != nullptr)
        m_receiver->SetOwner(nullptr);
    m_receiver = nullptr;
}

void KyGamePerformance::BeginSession()
{
    if (m_receiver.Get() != nullptr)
        return;
    m_receiver = new KyEntityMessageReceiver<KyGamePerformance>(this);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        entities->SubscribeToMsg(m_receiver->GetHandle(), kPerformanceDamageTaken);
        entities->SubscribeToMsg(m_receiver->GetHandle(), kPerformanceMultiplier);
    }
}

void KyGamePerformance::EndSession() { ReleaseReceiver(true); }

void KyGamePerformance::DetachReceiver() { ReleaseReceiver(false); }

void KyGamePerformance::ReleaseReceiver(bool unsubscribe)
{
    if (m_receiver.Get() == nullptr)
        return;
    // Unsubscribing needs the receiver's handle, so it comes before Destroy and before the pointer
    // is cleared.
    if (unsubscribe)
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            entities->UnSubscribeToMsg(m_receiver->GetHandle(), kPerformanceDamageTaken);
            entities->UnSubscribeToMsg(m_receiver->GetHandle(), kPerformanceMultiplier);
        }
    m_receiver->SetOwner(nullptr);
    m_receiver->Destroy();
    m_receiver = nullptr;
}

void KyGamePerformance::SetPerformance(double value)
{
    m_performance = value;
    const IKyProfileQueries* profiles = IKyProfileQueries::Peek();
    // The level is set before the message goes out, so a subscriber that asks for it sees the new
    // one. Without profile queries it is 0.
    m_performanceLevel = profiles != nullptr ? profiles->GetPerformanceLevelForScore(value) : 0;
    if (m_entityMgr == nullptr)
        return;
    KyEntityMessage message(kPerformanceChanged);
    message.SetArgument<double>(value);
    m_entityMgr->SendMsgToSubscribers(message);
}

void KyGamePerformance::HandleDamageTaken(KyEntityMessage& message)
{
    const auto* hit = message.GetArgument<KyDamageMessage::tApplyDamageInfo*>();
    if (hit == nullptr || hit->attacker.IsNull())
        return;
    // A negative index means the attacker is not a player, and such a hit earns nothing.
    const int32_t player = KyGameEntityUtils::GetPlayerIndex(hit->attacker);
    if (player < 0)
        return;
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyPerformanceScoreDataManager* scores = design != nullptr ? design->GetPerformanceScoreDataManager() : nullptr;
    // Without the score data the base is zero percent, and the difficulty boost alone can still
    // give points.
    const double base = scores != nullptr ? double(scores->GetData().damageDealtPercent) : 0.0;

    KyGameUserManagerBase* users = m_users;
    if (users == nullptr)
        if (IKyGameFlow* game = IKyGameFlow::Peek())
            users = game->GetGameUserManager();
    KyGameUserBase* user = users != nullptr ? users->GetActiveGameUser(player) : nullptr;
    if (user == nullptr || user->GetPeerId() == nullptr)
        return;
    const IKyProfileQueries* profiles = IKyProfileQueries::Peek();
    KyGameUserProfile* profile = user->m_profile;
    if (profiles == nullptr || profile == nullptr || !profiles->IsValid(*profile))
        return;
    if (hit->sourceType == eKyDamageSourceType(0))
        return;

    double boost = 0.0;
    const KyGlobalSettings* settings = design != nullptr ? design->GetGlobalSettings() : nullptr;
    const uint32_t difficulty = profiles->GetDifficultyCategory(*profile);
    // The category indexes m_difficulty, so a value outside the table leaves the boost at zero.
    if (settings != nullptr && difficulty < uint32_t(KyGlobalSettings::kDifficultyCount))
        boost = double(settings->m_difficulty[difficulty].m_scoreBoostPercent);
    // Base and boost are percentages that add up before they scale the damage: base 10, boost 50,
    // damage 200 and multiplier 1.5 give 0.6 * 200 * 1.5 = 180 points.
    const double points = (boost + base) / 100.0 * double(hit->damage) * m_pointMultiplier;
    profiles->AddPerformanceScore(*profile, points);
}

int32_t KyGamePerformance::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() == kPerformanceDamageTaken)
    {
        HandleDamageTaken(message);
        // Answers not handled even after score was added; the multiplier below, in contrast, is
        // answered as handled.
        return kMsgResultNotHandled;
    }
    if (message.GetId() == kPerformanceMultiplier)
    {
        m_pointMultiplier = double(message.GetArgument<float>());
        return kMsgResultHandled;
    }
    return kMsgResultNotHandled;
}
