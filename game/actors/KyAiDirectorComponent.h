#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/entity/KyPlaceholderComponent.h"

// Placeholder (see KyPlaceholderComponent.h) of the AI director that the level
// manager puts on its utility entity, with the request records its callers
// fill; it does not direct enemies or trigger spawn rules yet.
class KyAiDirectorComponent : public KyPlaceholderComponent
{
public:
    static constexpr const char* kTypeName = "aidirector";
    explicit KyAiDirectorComponent(int32_t priority = 0) : KyPlaceholderComponent(priority) {}
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    // "RequestTriggerEnemySpawnRule": the named spawn rule is triggered and the
    // requester later told "InformTriggeredRequestedSpawnRule" with a pointer
    // to the vector of the handles created.
    struct RequestSpawnInfo
    {
        KyStringFixed<64> ruleName;
        uint32_t words0[2] = {};
        KyEntityHandle requester;
        uint32_t words1[2] = {};
        KyStringFixed<64> secondName;
        std::vector<KyStringFixed<64>> names;
        int32_t value = 0;
        uint8_t flags[4] = {};
        uint8_t last = 0;
    };
};

// "AiDirector.SpawnHelpfulAI": the director creates the named helpful
// character at the position and depth.
struct simpleSpawnStruct
{
    KyStringFixed<64> name;
    float x = 0.0f;
    float y = 0.0f;
    int32_t depth = 0;
};

// The value of "RequestRetreat" and "CommandRetreat".
struct KyRetreatRequestData
{
    int32_t kind = 0;
    int32_t value = 0;
    bool flag = false;
};
