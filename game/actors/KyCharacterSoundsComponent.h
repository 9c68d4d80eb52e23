#pragma once

#include <cstdint>
#include <map>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/media/KySoundTypes.h"

struct KyVoiceData;

// A character's sound set ("charactersounds"): other components tell it what
// happened (a jump, a roll, a hurt, a death, an alien ride) and it asks the
// entity's sound emitter to play the matching bank. It also keeps named sound
// tags that others start and stop by id (looping tags count their starts),
// and a voice drawn from the voice library that gives an ambient loop and the
// screams of an alien ride.
class KyCharacterSoundsComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "charactersounds";

    struct Tag
    {
        KyStringFixed<64> sound;
        KyStringFixed<64> id;
        bool looping = false;
        KySoundPlayHandle playing;
        int32_t count = 0;
    };
    enum eScream : int32_t
    {
        kScreamNone = 0,
        kScreamShort = 1,
        kScreamLong = 2,
    };

    explicit KyCharacterSoundsComponent(int32_t priority = 0);
    ~KyCharacterSoundsComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    bool WriteXml(tinyxml2::XMLElement* element) override;
    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // Sets the voice (tests and PostInitialize) and starts its ambient loop.
    void SetVoice(const KyVoiceData* voice);
    const KyVoiceData* GetVoice() const { return m_voice; }
    int32_t GetScreamState() const { return m_screamState; }
    const KySoundPlayHandle& GetScream() const { return m_scream; }
    const KySoundPlayHandle& GetAmbient() const { return m_ambient; }
    bool IsAmbientRetrying() const { return m_ambientRetry; }
    const std::map<uint32_t, Tag>& GetTags() const { return m_tags; }

private:
    friend struct KyCharacterSoundsFields;

    void Play(const KyStringFixed<64>& sound, bool tracked, KySoundPlayHandle* out = nullptr);
    void StartAmbient();
    void StopAmbient();
    void StepScream(bool allowLong);
    void PlayScream();
    void PlaySoundTag(uint32_t id, bool start);
    bool SetProperty(uint32_t name, const char* text);
    bool GetProperty(uint32_t name, KyStringFixed<64>& out) const;

    KyStringFixed<64> m_jumpSound;
    KyStringFixed<64> m_rollSound;
    KyStringFixed<64> m_rollAttackSound;
    KyStringFixed<64> m_painSound;
    KyStringFixed<64> m_deathSound;
    KyStringFixed<64> m_alienRideSound;
    KyStringFixed<64> m_facePlantSound;
    KyStringFixed<64> m_lowHealthSound;
    KyStringFixed<64> m_voiceGroup;
    float m_longScreamChance = 0.5f;
    std::map<uint32_t, Tag> m_tags;
    const KyVoiceData* m_voice = nullptr;
    int32_t m_screamState = kScreamNone;
    KySoundPlayHandle m_scream;
    KySoundPlayHandle m_ambient;
    bool m_ambientRetry = false;
};
