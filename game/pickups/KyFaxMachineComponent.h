#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/resource/KyMovieClipHandle.h"

// The machine the players hand their intel in to ("faxmachine"). While an
// eligible player (alive, not in launch-pod mode) stands in its trigger
// volume it draws papers out of the players' backpacks at a fixed rate;
// each paper flies into the machine and passes through it in a second. When
// every paper is in, the machine takes off, the level hears that all intel
// reached the mothership, and five seconds later the entity is destroyed.
class KyFaxMachineComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "faxmachine";
    static constexpr float kGoneDelay = 5.0f;

    enum State : int32_t
    {
        kNotStarted = -1,
        kReceiving = 0,
        kTakingOff = 1,
        kGone = 2,
    };

    struct faxPaper
    {
        KyEntityHandle m_faxMachine;
        KyStringFixed<64> m_sound;
        KyMovieClipHandle m_clip;
        uint8_t m_facing = 2;
        int32_t m_state = -1;
        Math::KyVector3 m_origin;
        float m_tossElapsed = 0.0f;
        float m_passProgress = 0.0f;
        float m_tossDuration = 0.0f;
        float m_tossHeight = 0.0f;

        void SetState(int32_t state);
        void UpdateToss(float dt);
        // The mouth and the exit of the paper path: the children "paper_start"
        // and "paper_end" of the machine's "main" clip in world space (half a
        // unit further right for a mirrored paper); the machine's position
        // for a missing child.
        void GetPaperStartAndEndPoints(Math::KyVector3& start, Math::KyVector3& end) const;
        void SetPosition(const Math::KyVector3& at);
        // Puts the clip at a world point: as it is while the paper flies in
        // the world's layer, in the machine's own space once the machine
        // carries it.
        void PlaceClip(const Math::KyVector3& world);
    };

    // The screen layer a paper flies in until the top of its arc, and the
    // depth it shows at there.
    static constexpr int32_t kPaperLayer = 1;
    static constexpr int32_t kPaperDepth = 200;
    // Seconds off screen before the full-screen compass comes up while an
    // objective runs (else at once).
    static constexpr float kObjectiveCompassDelay = 0.01f;

    explicit KyFaxMachineComponent(int32_t priority = 0) : KyComponentBase(priority) {}
    ~KyFaxMachineComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    void UpdateReceiving(float dt);
    void UpdateAbsorption(float dt);
    void SetState(int32_t state);
    void OnLaunchFinished();
    void SetBackpackFrame(uint16_t frame);
    // The HUD compass entry at the machine (list 2, entry 0), shown only
    // while the machine is off screen.
    void BroadcastCompass(bool shown);
    // Whether the machine's receiving box lies inside the camera's view.
    bool IsOnScreen() const;
    // The meter frame for a fraction of a meter of `frames` frames.
    static uint16_t MeterFrame(uint16_t frames, float fraction);

    int32_t GetState() const { return m_state; }
    float GetAbsorbed() const { return m_absorbed; }
    int32_t GetPapersReceived() const { return m_papersReceived; }
    size_t GetPapersInFlight() const { return m_papers.size(); }
    const std::vector<KyEntityHandle>& GetPlayersInside() const { return m_playersInside; }
    bool IsDestroyed() const { return m_destroyed; }
    const std::vector<faxPaper>& GetPapers() const { return m_papers; }
    // min x, min y, max x, max y around the machine's position.
    const float (&GetReceiveBox() const)[4] { return m_receiveBox; }
    float GetFullScreenCompassDelay() const { return m_fullScreenCompassDelay; }
    KyMovieClipObject* GetTakeoffClip() const { return m_takeoffClip.Get(); }
    int32_t GetMaxPaperFrames() const { return m_maxPaperFrames; }

private:
    int32_t OnTrigger(const KyEntityMessage& message);
    bool IsEligible(const KyEntityHandle& player) const;
    void ReleasePaper(faxPaper& paper);
    // The machine's extent from its "back" graphic, when it has one.
    void MeasureReceiveBox();

    KyStringFixed<64> m_submitFaxSound;
    KyStringFixed<64> m_faxLeavingPlayerSound;
    KyStringFixed<64> m_launchSound;
    KyStringFixed<64> m_intelActivatedSound;
    float m_intelAbsorptionRate = 0.25f;
    float m_tossPaperTime = 1.5f;
    float m_passThroughTime = 1.0f;
    float m_tossMaxRelativeHeight = 3.0f;
    float m_paperFrameStep = 1.0f;
    int32_t m_maxPaperFrames = 4;
    int32_t m_state = kNotStarted;
    KyMovieClipHandle m_takeoffClip;
    float m_absorbAccumulator = 0.0f;
    int32_t m_papersReceived = 0;
    std::vector<faxPaper> m_papers;
    float m_goneTimer = 0.0f;
    std::vector<KyEntityHandle> m_playersInside;
    float m_absorbed = 0.0f;
    bool m_compassDone = false;
    // The machine's extent around its position, for the on-screen test.
    float m_receiveBox[4] = {-1.0f, -3.0f, 1.0f, 0.0f};  // min x, min y, max x, max y
    float m_fullScreenCompassDelay = 0.0f;
    float m_fullScreenCompassTimer = 0.0f;
    bool m_lullSent = false;
    bool m_destroyed = false;
};
