#include "game/actors/KyPlaceholderBossComponents.h"

// The appendages not built yet: their type record under the appendage base's,
// Create and Clone as every appendage makes them.
#define KY_DEFINE_APPENDAGE_PLACEHOLDER(ClassName)                                                              \
    KY_DEFINE_TYPE_RECORD(ClassName, KyBaseBossMothershipAppendageStateMachineComponent::GetStaticType())       \
    KyComponentBase* ClassName::Create() { return CreateBody<ClassName>(); }                                     \
    KyComponentBase* ClassName::Clone(const KyComponentBase* source) { return CloneBody<ClassName>(source); }

KY_DEFINE_APPENDAGE_PLACEHOLDER(KyBossMothershipProbeLauncherStateMachineComponent)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyMothershipProbeAiComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyMothershipProbeStateMachineComponent, KyComponentBase)
