#pragma once

#include <cstdint>

#include "engine/entity/KyPlaceholderComponent.h"
#include "game/actors/bosses/KyBaseBossMothershipAppendageStateMachineComponent.h"

// Placeholders (see KyPlaceholderComponent.h) for the components of the mothership boss and the other
// bosses, under their class and XML type names; game/flow/KyGameComponentUtils.cpp registers them.

// An appendage not built yet: the real appendage base with no states of its
// own (it takes its side and answers the controller, but never attacks).
#define KY_APPENDAGE_PLACEHOLDER(ClassName, TypeName)                                                        \
    class ClassName : public KyBaseBossMothershipAppendageStateMachineComponent                               \
    {                                                                                                         \
    public:                                                                                                   \
        static constexpr const char* kTypeName = TypeName;                                                    \
        KY_COMPONENT_TYPE_DECLARATIONS                                                                        \
    }

KY_APPENDAGE_PLACEHOLDER(KyBossMothershipProbeLauncherStateMachineComponent,
                         "bossmothershipprobelauncherstatemachine");
KY_PLACEHOLDER_COMPONENT(KyMothershipProbeAiComponent, KyPlaceholderComponent, "mothershipprobeai", 0);
KY_PLACEHOLDER_COMPONENT(KyMothershipProbeStateMachineComponent, KyPlaceholderComponent,
                         "mothershipprobestatemachine", 0);
