/*
 * Gives each kind of objective a class whose typed fields hold its settings, so game code need not
 * search a property list again. The base keeps the params shared by all kinds, while a concrete
 * kind's constructor also receives the property list. Two classes in between hold fields that
 * several kinds share; they inherit the base constructor, which takes no property list, so the
 * concrete kinds below them have to fill those fields. Code that holds only a base reference asks
 * through the virtual methods which entities to preload and which enemies may spawn. The
 * initialisers give the values that stand until a constructor sets something else.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "game/data/KyGameObjectiveDataTypes.h"

// Base of the objective templates: the common data, copied whole from the
// params. Each kind reads its own properties from the property list when it is
// constructed; unknown names are logged, never fatal.
class KyGameObjectiveTemplate
{
public:
    // Takes no property list: a derived kind passes the params on and reads its own properties
    // itself.
    explicit KyGameObjectiveTemplate(const KyGameObjectiveDataTypes::KyObjectiveTemplateParams& params)
        : m_params(params)
    {
    }
    // Virtual so that a kind can be deleted through a pointer to this base.
    virtual ~KyGameObjectiveTemplate() = default;
    // The entity templates to create in advance for this objective (appended).
    virtual void CollectPreloadTemplateNames(std::vector<KyStringFixed<64>>& names) const { (void)names; }
    // Whether the objective can spawn enemies of the category (by hash).
    virtual bool SpawnsEnemyType(uint32_t categoryHash) const
    {
        (void)categoryHash;
        // A kind that does not override this answers false for every category, whatever fields it
        // holds.
        return false;
    }

    // The reference points into this template, so it must not be used after the template is
    // destroyed.
    const KyGameObjectiveDataTypes::KyObjectiveTemplateParams& GetParams() const { return m_params; }
    const char* GetId() const { return m_params.id.CStr(); }

    // "show" 0, "hide" 1, "hideonscreen" 2, "carryobject" 3, anything else -1.
    static int32_t ParseCompassMode(const char* text);
    // "crossview" 1; "random", "true" or "1" 0; anything else -1.
    static int32_t ParseInaccessibleTarget(const KyStringFixed<64>& text);
    static bool HasProperty(const char* name, const KyGameObjectiveDataTypes::KyObjectivePropertyList& properties);

protected:
    // Derived kinds can change this copy, while other code only gets the const view from
    // GetParams.
    KyGameObjectiveDataTypes::KyObjectiveTemplateParams m_params;
};

using KyObjectiveParams = KyGameObjectiveDataTypes::KyObjectiveTemplateParams;
using KyObjectiveProperties = KyGameObjectiveDataTypes::KyObjectivePropertyList;
using KyObjectiveNameList = std::vector<KyStringFixed<64>>;

// The kinds that send enemies at a target: the target object and where it is
// placed, the timer, how the objective ends and the spawn rules it uses.
class KyEnemyTargetGameObjectiveTemplate : public KyGameObjectiveTemplate
{
public:
    using KyGameObjectiveTemplate::KyGameObjectiveTemplate;
    // The target object (also when empty) and, with arena walls, both walls.
    void CollectPreloadTemplateNames(std::vector<KyStringFixed<64>>& names) const override;
    // Whether a rule of the lists, looked up in the design data's spawn
    // rules, can spawn the enemy type (by hash).
    static bool RulesSpawnEnemyType(std::initializer_list<const KyObjectiveNameList*> lists, uint32_t categoryHash);

    // Starts empty, and an empty name is still appended for preloading, so whoever reads that list
    // has to cope with empty entries.
    KyStringFixed<64> targetObject;
    // Uses the codes of ParseCompassMode: the initial 0 is "show", and unrecognised text gives -1,
    // so this cannot index a table unchecked.
    int32_t compassMode = 0;
    float time = 0.0f;
    // The four distances start at 0 here, whereas the carry kind starts its own at 20 to 40.
    float minObjectDist = 0.0f;
    float maxObjectDist = 0.0f;
    float minTargetDist = 0.0f;
    float maxTargetDist = 0.0f;
    bool overrideTimer = false;
    int32_t endBehavior = 0;
    // Rules are held by name, not by pointer, so the spawn rules of the design data must be loaded
    // before RulesSpawnEnemyType can find them.
    KyObjectiveNameList relevantSpawnRules;
    KyObjectiveNameList ambientSpawnRulesWithTimer;
    float catchUpDistance = 20.0f;
};

// The kinds that place several objects around the level, a few at a time.
class KyPlacedObjectsGameObjectiveTemplate : public KyGameObjectiveTemplate
{
public:
    using KyGameObjectiveTemplate::KyGameObjectiveTemplate;

    bool compassWaitForLanding = false;
    int32_t compassMode = 0;
    int32_t concurrent = 2;
    // Starts at -1, so code that switches on this value or indexes with it has to handle a
    // negative number.
    int32_t distribution = -1;
    float minDist = 20.0f;
    float maxDist = 40.0f;
};

// Derives straight from the base, so it has no target object or compass mode and adds no names to
// the preload list.
class KyKillEnemiesGameObjectiveTemplate : public KyGameObjectiveTemplate
{
public:
    KyKillEnemiesGameObjectiveTemplate(const KyObjectiveParams& params, const KyObjectiveProperties& properties);
    bool SpawnsEnemyType(uint32_t categoryHash) const override;

    // Unsigned: a negative number converted into it wraps, so -1 would become 4294967295 enemies.
    uint32_t count = 0;
    float time = 0.0f;
    bool tagEnemies = false;
    float tagChance = 0.0f;
    KyStringFixed<64> singularLabel{"ksiObjectiveKillEnemiesSingular"};
    KyStringFixed<64> pluralLabel{"ksiObjectiveKillEnemies"};
    KyObjectiveNameList ambientSpawnRules;
    KyObjectiveNameList ambientSpawnRulesWithTimer;
};

// Declares its own target, distance and compass fields because it does not derive from the enemy
// target class; a change to the fields there does not reach this kind.
class KyCarryObjectGameObjectiveTemplate : public KyGameObjectiveTemplate
{
public:
    KyCarryObjectGameObjectiveTemplate(const KyObjectiveParams& params, const KyObjectiveProperties& properties);
    void CollectPreloadTemplateNames(std::vector<KyStringFixed<64>>& names) const override;

    KyStringFixed<64> pickupParticle;
    KyStringFixed<64> explodeGrenade;
    // This and targetObject start with usable names, unlike the targetObject of the enemy target
    // kinds, which starts empty.
    KyStringFixed<64> carryObject{"carryobject"};
    KyStringFixed<64> targetObject{"targetlocator"};
    KyStringFixed<64> carryLabel{"ksiObjectiveCarryObject"};
    KyStringFixed<64> defendLabel{"ksiObjectiveCarryObjectDefend"};
    float time = 0.0f;
    float defendTime = 0.0f;
    float defendFailTime = 0.0f;
    float defendRadius = 4.0f;
    float minObjectDist = 20.0f;
    float maxObjectDist = 40.0f;
    float minTargetDist = 20.0f;
    float maxTargetDist = 40.0f;
    float applyDamageOnDrop = 0.0f;
    KyObjectiveNameList ambientSpawnRulesWithTimer;
    bool resetTimeOnFirstPickup = false;
    bool resetTimeOnPickup = false;
    bool spawnOnAllPlayers = false;
    bool compassWaitForLanding = false;
    bool hideOnDropAtTarget = false;
    bool hideOnDrop = false;
    int32_t compassMode = 0;
};

// Where and how many at a time comes from the placed objects class; this kind adds what is picked
// up and how many are wanted.
class KyPickupObjectsGameObjectiveTemplate : public KyPlacedObjectsGameObjectiveTemplate
{
public:
    KyPickupObjectsGameObjectiveTemplate(const KyObjectiveParams& params, const KyObjectiveProperties& properties);

    void CollectPreloadTemplateNames(std::vector<KyStringFixed<64>>& names) const override;

    KyStringFixed<64> pickupParticle;
    KyStringFixed<64> pickupSound{"sb_pickup_objective"};
    KyStringFixed<64> pickupObject{"objectivepickup"};
    KyStringFixed<64> spawnOnPickupCharId;
    KyStringFixed<64> singularLabel{"ksiObjectivePickupObjectsSingular"};
    KyStringFixed<64> pluralLabel{"ksiObjectivePickupObjectsPlural"};
    KyObjectiveNameList ambientSpawnRulesWithTimer;
    // Both bounds are unsigned, so check their order before subtracting: a minimum of 3 with a
    // maximum of 2 gives 4294967295, not -1.
    uint32_t minCount = 0;
    uint32_t maxCount = 0;
    float time = 0.0f;
    // Starts true, while the field of the same name in the carry kind starts false.
    bool resetTimeOnPickup = true;
    bool showReminderOnPickup = true;
    bool initialEntrance = false;
    bool multiplayerPlaceBias = false;
};

// Adds a third rule list, ambientSpawnRules, to the two it inherits, and its spawn query covers
// all three.
class KyKillEnemyGroupGameObjectiveTemplate : public KyEnemyTargetGameObjectiveTemplate
{
public:
    KyKillEnemyGroupGameObjectiveTemplate(const KyObjectiveParams& params, const KyObjectiveProperties& properties);
    // Whether a relevant, ambient or ambient-timer rule can spawn the type.
    bool SpawnsEnemyType(uint32_t categoryHash) const override;

    KyStringFixed<64> singularLabel{"ksiObjectiveKillEnemyGroupSingular"};
    KyStringFixed<64> pluralLabel{"ksiObjectiveKillEnemyGroup"};
    KyStringFixed<64> spawnAtEntity;
    KyStringFixed<64> spawnAtEntityClip;
    float spawnAtEntityOffsetX = 0.0f;
    float spawnAtEntityOffsetY = 0.0f;
    KyStringFixed<64> killBossAchievementId;
    float inaccessibleTargetDelay = 0.0f;
    // Holds a code of ParseInaccessibleTarget, not a truth value: "random" gives 0, "crossview" 1
    // and anything else -1. Testing it like a bool would take -1 as on and "random" as off, so
    // compare with 0 or 1. The wave, survival and item kinds use a plain bool under the same name.
    int32_t inaccessibleTarget = -1;
    bool allowRecycle = true;
    bool allowObjectiveRecycle = true;
    bool allowDespawn = true;
    KyObjectiveNameList ambientSpawnRules;
};

// Has no ambientSpawnRules list, so its spawn query rests on the two lists inherited from the
// enemy target class.
class KyKillWaveGameObjectiveTemplate : public KyEnemyTargetGameObjectiveTemplate
{
public:
    KyKillWaveGameObjectiveTemplate(const KyObjectiveParams& params, const KyObjectiveProperties& properties);
    // Whether a relevant or ambient-timer rule of the design data can spawn the type.
    bool SpawnsEnemyType(uint32_t categoryHash) const override;

    // The same initial label pair as the enemy group kind, so the two read alike until other
    // labels are set.
    KyStringFixed<64> singularLabel{"ksiObjectiveKillEnemyGroupSingular"};
    KyStringFixed<64> pluralLabel{"ksiObjectiveKillEnemyGroup"};
    float spawnRuleTriggerInterval = 5.0f;
    uint32_t count = 1;
    bool inaccessibleTarget = false;
    bool triggerOnSpawnedEnemyDeath = false;
    bool countNormalEnemies = false;
    int32_t spawnRuleSetAction = -1;
};

// Has one label and no count, unlike the group and wave kinds with their singular and plural
// texts.
class KySurvivalGameObjectiveTemplate : public KyEnemyTargetGameObjectiveTemplate
{
public:
    KySurvivalGameObjectiveTemplate(const KyObjectiveParams& params, const KyObjectiveProperties& properties);
    // Whether a relevant or ambient-timer rule can spawn the type.
    bool SpawnsEnemyType(uint32_t categoryHash) const override;

    KyStringFixed<64> label{"ksiSurvivalSingular"};
    // Starts at 0, whereas the wave kind starts the same interval at 5.
    float spawnRuleTriggerInterval = 0.0f;
    bool inaccessibleTarget = false;
    bool triggerOnSpawnedEnemyDeath = false;
    bool utilizeEntityTimer = false;
};

// Holds no spawn rule lists and keeps the base answer, so it never reports an enemy type as
// spawnable.
class KyDefendObjectGameObjectiveTemplate : public KyGameObjectiveTemplate
{
public:
    KyDefendObjectGameObjectiveTemplate(const KyObjectiveParams& params, const KyObjectiveProperties& properties);

    void CollectPreloadTemplateNames(std::vector<KyStringFixed<64>>& names) const override;

    KyStringFixed<64> defendObject{"objectivedefend"};
    KyStringFixed<64> preActivateLabel{"ksiObjectiveDefendObjectPreActivate"};
    KyStringFixed<64> defendLabel{"ksiObjectiveDefendObject"};
    float preActivateTime = 30.0f;
    float time = 30.0f;
    float activateTime = 5.0f;
    // Separate from defendRadius although both start at 3; changing one leaves the other as it
    // was.
    float radius = 3.0f;
    float defendRadius = 3.0f;
    float minDist = 20.0f;
    float maxDist = 40.0f;
    float objectHealth = 20.0f;
};

class KyDefendCharacterGameObjectiveTemplate : public KyGameObjectiveTemplate
{
public:
    KyDefendCharacterGameObjectiveTemplate(const KyObjectiveParams& params, const KyObjectiveProperties& properties);

    void CollectPreloadTemplateNames(std::vector<KyStringFixed<64>>& names) const override;

    float defendTime = 30.0f;
    float defendFailTime = 30.0f;
    float defendRadius = 4.0f;
    KyStringFixed<64> charId;
    KyStringFixed<64> label{"ksiObjectiveDefendCharacter"};
    int32_t compassMode = 0;
};

class KyDestroyPropGameObjectiveTemplate : public KyPlacedObjectsGameObjectiveTemplate
{
public:
    KyDestroyPropGameObjectiveTemplate(const KyObjectiveParams& params, const KyObjectiveProperties& properties);
    void CollectPreloadTemplateNames(std::vector<KyStringFixed<64>>& names) const override;

    // Starts empty, so unlike pickupObject or defendObject there is no built-in name to fall back
    // on.
    KyStringFixed<64> propId;
    KyStringFixed<64> singularLabel{"ksiObjectiveDestroyPropSingular"};
    KyStringFixed<64> pluralLabel{"ksiObjectiveDestroyPropPlural"};
    KyStringFixed<64> postDestroyPickup;
    float postDestroyPickupOffsetX = 0.0f;
    float postDestroyPickupOffsetY = 0.0f;
    bool initialDamageReminder = false;
    float time = 10.0f;
    uint32_t max = 0;
    bool resetTimeOnDestroy = false;
    // One fixed string despite the plural name, not a KyObjectiveNameList, so its whole text has
    // to fit the one KyStringFixed<64>.
    KyStringFixed<64> createProps;
};

// Takes its target object and the preloading of it from the enemy target class and overrides
// neither virtual method.
class KyObtainEnemyItemGameObjectiveTemplate : public KyEnemyTargetGameObjectiveTemplate
{
public:
    KyObtainEnemyItemGameObjectiveTemplate(const KyObjectiveParams& params, const KyObjectiveProperties& properties);

    KyStringFixed<64> singularLabel{"ksiObjectiveKillEnemyGroupSingular"};
    KyStringFixed<64> pluralLabel{"ksiObjectiveKillEnemyGroup"};
    uint32_t count = 1;
    bool inaccessibleTarget = false;
    bool compassWaitForLanding = false;
    int32_t spawnRuleSetAction = -1;
};
