#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"

class KyMovieClipObject;

// The animated hazards: each drives its clip from the level's play time and a
// frame offset drawn from its slot, so every machine shows every hazard in the
// same phase. Game thread only.
namespace KyHazardClock
{
// The 1-based frame of an n-frame clip at the play time: (trunc(t x 30) + offset) mod n + 1.
uint16_t FrameAt(float playTime, int32_t offset, uint32_t frameCount);
// Moves a clip of more than one frame to its clock frame (playing on); the frame
// it shows afterwards, 0 without a clip.
uint16_t Lock(KyMovieClipObject* clip, int32_t offset);
}  // namespace KyHazardClock

// Keeps a beam firing from its entity's armory while a living player is within
// "playerrange" horizontally ("hazardpressureshooter"); a range of 0 or less
// fires all the time.
class KyHazardPressureShooterComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "hazardpressureshooter";
    explicit KyHazardPressureShooterComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;

    bool IsPlayerNear() const;
    bool IsAttacking() const { return m_attacking; }
    int32_t GetFrameOffset() const { return m_frameOffset; }

private:
    float m_attackAngle = 0.0f;
    float m_playerRange = 0.0f;
    int32_t m_frameOffset = 0;
    bool m_attacking = false;
};

namespace KyHazardShooterComponentDefs
{
struct tFireShot
{
    KyStringFixed<64> gun;  // empty: the armory's current gun
    float angle = 0.0f;
};
struct tShotSequence
{
    std::vector<tFireShot> shots;
    int32_t frame = 0;  // the clock frame that starts the sequence
};
}  // namespace KyHazardShooterComponentDefs

// Fires scripted volleys ("hazardshooter"): when the clock-locked clip reaches
// a sequence's frame, the sequence's shots go out one per tick.
class KyHazardShooterComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "hazardshooter";
    static constexpr uint32_t kNone = 255;
    explicit KyHazardShooterComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    // True when at least one "sequence" was read.
    bool ReadXml(const tinyxml2::XMLElement* element) override;
    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    int32_t HandlePostTick(float dt, bool paused);

    const std::vector<KyHazardShooterComponentDefs::tShotSequence>& GetSequences() const { return m_sequences; }
    int32_t GetFrameOffset() const { return m_frameOffset; }
    uint32_t GetCurrentSequence() const { return m_currentSequence; }
    bool IsAttacking() const { return m_attacking; }

private:
    std::vector<KyHazardShooterComponentDefs::tShotSequence> m_sequences;
    int32_t m_frameOffset = 0;
    int32_t m_lastFrame = 0;
    bool m_frameChanged = false;
    uint32_t m_currentSequence = kNone;
    uint32_t m_nextShot = kNone;
    float m_widgetTime = 0.0f;
    bool m_attacking = false;
    bool m_subscribed = false;
};

// Sweeps a rotating arm and pushes what it hits ("hazardspinner"). Pushes are
// applied only to entities this machine has authority over, then sent on.
class KyHazardSpinnerComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "hazardspinner";
    explicit KyHazardSpinnerComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // Pushes what the arm between the clip's "zero" and "point" markers hits;
    // the number of entities pushed.
    int32_t CheckImpact();

    uint16_t GetSweepCategory() const { return m_sweepCategory; }
    uint16_t GetSweepMask() const { return m_sweepMask; }
    uint32_t GetSpinnerFrameOffset() const { return m_spinnerFrameOffset; }
    uint32_t GetClipFrameOffset() const { return m_clipFrameOffset; }

private:
    float m_impactRadius = 0.0f;
    float m_pushPower = 0.0f;
    uint16_t m_sweepCategory = 0;
    uint16_t m_sweepMask = 0;
    uint32_t m_spinnerFrameOffset = 0;
    uint32_t m_clipFrameOffset = 0;
    bool m_subscribed = false;
};
