#pragma once

#include <cstdint>

#include "engine/entity/KyComponentBase.h"

// A level-placed point where an enemy, a power-up kid, a player or an
// extraction may appear ("enemyspawn"). Its owner subscribes to the question
// of its category and answers it with its world position (enemy searches
// through KyFindEnemySpawnsMessage, which scores the point).
class KyEnemySpawnComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "enemyspawn";
    static constexpr int32_t kDefaultZOffset = -250;
    enum Category : int32_t
    {
        kCategoryEnemy = 0,
        kCategoryPowerupKid = 1,
        kCategoryExtract = 2,
        kCategoryPlayer = 3,
    };

    explicit KyEnemySpawnComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    bool WriteXml(tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // The entry animation of a name (case-sensitive); an unknown name, the
    // empty one included, logs a warning and gives 5 ("none").
    static uint32_t StringToEntryAnimation(const char* name);
    // How many unknown entry mode names this process has read (the quit
    // report of a played level shows it; the warnings go to the log alone).
    static uint32_t GetUnknownEntryModeCount();
    // The category of a name; false (nothing set) for an unknown one.
    static bool StringToCategory(const char* name, int32_t& category);

    float GetX() const { return m_x; }
    float GetY() const { return m_y; }
    void SetPosition(float x, float y)
    {
        m_x = x;
        m_y = y;
    }
    uint32_t GetEntryAnimation() const { return m_entryAnimation; }
    int32_t GetCategory() const { return m_category; }
    void SetCategory(int32_t category) { m_category = category; }
    uint32_t GetWeight() const { return m_weight; }
    int32_t GetZOffset() const { return m_zOffset; }
    void SetZOffset(int32_t zOffset) { m_zOffset = zOffset; }
    const KyStringFixed<64>& GetEnemyType() const { return m_enemyType; }

private:
    int32_t AnswerFindEnemySpawns(KyEntityMessage& message);
    bool SetProperty(uint32_t name, const char* text);
    bool GetProperty(uint32_t name, KyStringFixed<64>& out) const;

    float m_x = 0.0f;
    float m_y = 0.0f;
    uint32_t m_entryAnimation = 0;
    int32_t m_category = kCategoryEnemy;
    uint32_t m_weight = 0;
    int32_t m_zOffset = kDefaultZOffset;
    KyStringFixed<64> m_enemyType;
};

// The level's game mode ("gamemodedirector"), one of four (1 by default):
// answers queries, changes on request or by level modifiers and announces
// changes with "GameModeChanged" once the level has started.
class KyGameModeDirectorComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "gamemodedirector";
    static constexpr uint32_t kGameModesTotal = 4;

    explicit KyGameModeDirectorComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    void RequestChangeGameMode(uint32_t mode);
    uint32_t GetCurrentGameMode() const { return m_current; }
    uint32_t GetPreviousGameMode() const { return m_previous; }

private:
    void Announce();

    uint32_t m_current = 1;
    uint32_t m_previous = 0;
    int32_t m_intelDisableCount = 0;
    bool m_levelStarted = false;
};
