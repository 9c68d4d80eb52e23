#pragma once

#include <cstdint>

#include "engine/core/KyHash.h"
#include "engine/entity/KyComponentBase.h"

class KyEntityHandle;

// Sits on an entity that can be killed ("score"): when a player kills it, it
// sends its score event ("AddScore") with the killer and a multiplier of the
// victim's health scaling plus the killer's difficulty score bonus, which the
// mission's score trackers turn into points. Kills by anything but a player
// score nothing. Game thread only.
class KyScoreComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "score";

    explicit KyScoreComponent(int32_t priority = 0) : KyComponentBase(priority) {}
    ~KyScoreComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    // The base attributes, then the text of the last "death" child as the
    // event's hash. False only without an element.
    bool ReadXml(const tinyxml2::XMLElement* element) override;
    // "InformDeath" (the killer's handle) and "Score.SetDeathEvent" (a hash value).
    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    // Does nothing on "PostTick".
    bool ReceivesPostTick() const override { return false; }

    // Sends the score event for a kill by the killer; nothing without an
    // event or when the killer is no player.
    void SendDeathScore(const KyEntityHandle& killer);
    // Maximum over base maximum health of the owner's health component; 1
    // without one, or when its base maximum is not above 0.
    float GetHealthScale() const;

    KyHash GetDeathEvent() const { return m_deathEvent; }
    // The empty hash and 0 both mean no event.
    bool HasDeathEvent() const { return m_deathEvent.IsValid() && m_deathEvent.GetValue() != 0; }
    void SetDeathEvent(KyHash deathEvent) { m_deathEvent = deathEvent; }

private:
    KyHash m_deathEvent;
};
