#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "game/data/KyValueRange.h"

namespace tinyxml2
{
class XMLElement;
}
class KyResourceManager;

// How a character dies: which groups of death states each death trigger
// tries (with what chance), the groups, and the states. Only the hashes of
// names are kept.
class KyDeathStateInfo
{
public:
    enum eRetainGun : uint32_t
    {
        kRetainGunDrop = 0,
        kRetainGunTumble = 1,
        kRetainGunAlways = 2,
    };

    struct tTriggerGroupItem
    {
        uint32_t group = 0xFFFFFFFFu;
        float chance = 1.0f;
        // Derived: the group exists here and has no state that plays without gore.
        bool noGoreFreeState = false;

        // The group named by the element's text or its "id" child, and "chance" in percent.
        bool FromXML(const tinyxml2::XMLElement* element);
    };

    struct tGroupInfo
    {
        std::vector<uint32_t> states;
        // Derived: the states that exist here and do not require gore.
        std::vector<uint32_t> goreFreeStates;
    };

    struct tParticleInfo
    {
        KyStringFixed<64> name;
        KyValueRange<float> impactMult;
        KyValueRange<float> impactAdd;
    };

    struct tGoreEntityInfo
    {
        KyStringFixed<64> name;
        KyValueRange<int32_t> spawn{1, 0};
    };

    struct tEffectInfo
    {
        std::vector<tParticleInfo> particles;
        std::vector<tGoreEntityInfo> goreEntities;

        bool IsEmpty() const { return particles.empty() && goreEntities.empty(); }
        void Clear()
        {
            particles.clear();
            goreEntities.clear();
        }
    };

    struct tStateInfo
    {
        KyStringFixed<64> animation;
        tEffectInfo effects;
        float minMagnitude = -1.0f;
        float maxMagnitude = -1.0f;
        float velocityMult = 0.0f;
        float impactMult = 1.0f;
        uint32_t chainDeathTrigger = 0xFFFFFFFFu;
        bool goreRequired = false;
        bool useTumble = false;
        bool fallAfterDeath = false;
        bool faceDamage = false;
        bool deactivateStatusColor = false;
        bool cancelJuggle = false;
        uint32_t retainGun = kRetainGunDrop;

        bool DropsGunOnTumble() const { return retainGun == kRetainGunDrop; }
        bool DropsGunOnDeath() const
        {
            return useTumble ? retainGun == kRetainGunTumble : retainGun != kRetainGunAlways;
        }
        // "retaingun" as a flag (true always, false drop) or a word; an unknown word is logged.
        void ParseRetainGun(const tinyxml2::XMLElement* state);
    };

    // Merges the element's triggers, groups and states into the record (the
    // entries it names are replaced, the others stay) and rebuilds the
    // derived lists. Always true.
    bool FromXML(const tinyxml2::XMLElement* element);
    void UpdateGoreFreeLists();

    std::map<uint32_t, std::vector<tTriggerGroupItem>> m_triggers;
    std::map<uint32_t, tGroupInfo> m_groups;
    std::map<uint32_t, tStateInfo> m_states;
};

// The named death state templates, read at start-up from the list file
// "design\global\deathinfo.xml" and the template files it names. A later file
// with an id already held replaces that template whole.
class KyDeathStateInfoLibrary
{
public:
    KyDeathStateInfoLibrary() = default;
    ~KyDeathStateInfoLibrary() { SetLoading(true); }

    void Load(const char* path, KyResourceManager* resources);
    void ParseTemplate(const char* fileName, KyResourceManager* resources);
    // Copies the named template into the record; false, record unchanged, for
    // an empty or unknown name.
    bool PopulateDeathStateInfo(const char* name, KyDeathStateInfo& info) const;

    bool SetLoading(bool loading) { return m_loading.exchange(loading ? 1 : 0) != 0; }
    bool IsLoading() const { return m_loading.load() != 0; }
    uint32_t GetTemplateCount() const { return static_cast<uint32_t>(m_templates.size()); }

private:
    std::map<uint32_t, KyDeathStateInfo> m_templates;
    std::atomic<uint8_t> m_loading{1};
};
