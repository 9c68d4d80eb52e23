#pragma once

#include <cstdint>

#include "engine/entity/KyPlaceholderComponent.h"

// Placeholders (see KyPlaceholderComponent.h) for the components of the mothership boss and the other
// bosses, under their class and XML type names; game/flow/KyGameComponentUtils.cpp registers them.

// The shared base of the mothership's arm and launcher state machines; registered
// under no type name of its own.
class KyBaseBossMothershipAppendageStateMachineComponent : public KyPlaceholderComponent
{
public:
    explicit KyBaseBossMothershipAppendageStateMachineComponent(int32_t priority)
        : KyPlaceholderComponent(priority)
    {
    }
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
};

KY_PLACEHOLDER_COMPONENT(KyBossMothershipEnSFistStateMachineComponent, KyPlaceholderComponent,
                         "bossmothershipensfiststatemachine", 0);
KY_PLACEHOLDER_COMPONENT(KyBossMothershipFistsTogetherFistStateMachineComponent, KyPlaceholderComponent,
                         "bossmothershipfiststogetherfiststatemachine", 0);
KY_PLACEHOLDER_COMPONENT(KyBossMothershipGrabArmStateMachineComponent,
                         KyBaseBossMothershipAppendageStateMachineComponent, "bossmothershipgrabarmstatemachine", 0);
KY_PLACEHOLDER_COMPONENT(KyBossMothershipMBeamArmStateMachineComponent,
                         KyBaseBossMothershipAppendageStateMachineComponent, "bossmothershipmbeamarmstatemachine", 0);
KY_PLACEHOLDER_COMPONENT(KyBossMothershipProbeLauncherStateMachineComponent,
                         KyBaseBossMothershipAppendageStateMachineComponent,
                         "bossmothershipprobelauncherstatemachine", 0);
KY_PLACEHOLDER_COMPONENT(KyBossMothershipThrowHandsFistStateMachineComponent, KyPlaceholderComponent,
                         "bossmothershipthrowhandsfiststatemachine", 0);
KY_PLACEHOLDER_COMPONENT(KyMothershipProbeAiComponent, KyPlaceholderComponent, "mothershipprobeai", 0);
KY_PLACEHOLDER_COMPONENT(KyMothershipProbeStateMachineComponent, KyPlaceholderComponent,
                         "mothershipprobestatemachine", 0);
KY_PLACEHOLDER_COMPONENT(KyMultiPieceArmComponent, KyPlaceholderComponent, "multipiecearm", 0);
KY_PLACEHOLDER_COMPONENT(KyRisingBoulderStateMachineComponent, KyPlaceholderComponent,
                         "risingboulderstatemachine", 0);
