#pragma once

#include <cstdint>

#include "engine/core/KySmartPointer.h"

class KyEntityMessage;
class KyEntityMgr;
class KyGameUserManagerBase;
template <class T>
class KyEntityMessageReceiver;

// The game-wide performance value of the running game and its level, and,
// from the start of a game session until the run-mission state leaves a
// level, the turning of the damage players deal into performance score on
// their profiles. The game manager owns the one instance. Game thread only.
class KyGamePerformance
{
public:
    // The change message goes through entities (null: no message); the
    // damage score looks the attackers' users up in users (null: the game
    // manager's user manager, when there is one).
    explicit KyGamePerformance(KyEntityMgr* entities, KyGameUserManagerBase* users = nullptr);
    ~KyGamePerformance();
    KyGamePerformance(const KyGamePerformance&) = delete;
    KyGamePerformance& operator=(const KyGamePerformance&) = delete;

    // Subscribes the damage and multiplier messages (once; a second call
    // while subscribed does nothing).
    void BeginSession();
    // Unsubscribes and lets the receiver go; nothing without one.
    void EndSession();
    // Shutdown: lets the receiver go without unsubscribing.
    void DetachReceiver();

    double GetPerformance() const { return m_performance; }
    uint32_t GetPerformanceLevel() const { return m_performanceLevel; }
    double GetPointMultiplier() const { return m_pointMultiplier; }
    // Sets the value and its level, and sends "InformChangePerformance" to the
    // subscribers on every call, also when the value did not change.
    void SetPerformance(double value);

    // "PlayerStatsDamageTaken": the attacking player's profile earns score.
    void HandleDamageTaken(KyEntityMessage& message);
    // The receiver's answer: 1 handled, 2 not handled.
    int32_t HandleMessage(KyEntityMessage& message);

    bool HasReceiver() const { return m_receiver.Get() != nullptr; }

private:
    void ReleaseReceiver(bool unsubscribe);

    KyEntityMgr* m_entityMgr;
    double m_performance = 0.0;
    uint32_t m_performanceLevel = 1;
    double m_pointMultiplier = 1.0;
    KySmartPointer<KyEntityMessageReceiver<KyGamePerformance>> m_receiver;
    KyGameUserManagerBase* m_users;
};
