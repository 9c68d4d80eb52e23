#pragma once

#include <cstdint>

class KyStoryAction;

namespace tinyxml2
{
class XMLElement;
}

// Builds story actions from the elements of a story file, choosing the class
// by the element's name (exact, case-sensitive); composites build their
// children through CreateFromXML, down to a fixed nesting limit. Each
// function returns a new action owned by the caller, or null (null element,
// unknown element, a required parameter missing or invalid).
namespace KyStoryActionFactory
{
// Deeper nesting than this is refused with an error (the element and the
// subtree under it are left out).
constexpr int32_t kMaxNestingDepth = 64;

KyStoryAction* CreateFromXML(const tinyxml2::XMLElement* element);

// The flow family.
KyStoryAction* CreateSequence(const tinyxml2::XMLElement* element);
KyStoryAction* CreateSynchronous(const tinyxml2::XMLElement* element);
KyStoryAction* CreateDelayUntilNear(const tinyxml2::XMLElement* element);
KyStoryAction* CreateDelayUntilNoAction(const tinyxml2::XMLElement* element);

// The player and camera families.
KyStoryAction* CreatePushOverridePlayerJump(const tinyxml2::XMLElement* element);
KyStoryAction* CreateSuspendPlayerNetSync(const tinyxml2::XMLElement* element);
KyStoryAction* CreateCameraPan(const tinyxml2::XMLElement* element);
KyStoryAction* CreateCameraCut(const tinyxml2::XMLElement* element);

// The HUD, entity, media, enemy and trigger families.
KyStoryAction* CreatePlayAnim(const tinyxml2::XMLElement* element);
KyStoryAction* CreateStopAnim(const tinyxml2::XMLElement* element);
KyStoryAction* CreateSetVisible(const tinyxml2::XMLElement* element);
KyStoryAction* CreatePlayEffect(const tinyxml2::XMLElement* element);
KyStoryAction* CreateApplyStatus(const tinyxml2::XMLElement* element);
KyStoryAction* CreateSetInvincibility(const tinyxml2::XMLElement* element);
KyStoryAction* CreateTeleport(const tinyxml2::XMLElement* element);
KyStoryAction* CreatePlayVideo(const tinyxml2::XMLElement* element);
KyStoryAction* CreateSetAudioParameter(const tinyxml2::XMLElement* element);
KyStoryAction* CreateSetWeatherActive(const tinyxml2::XMLElement* element);
KyStoryAction* CreateSpawnEnemyCategory(const tinyxml2::XMLElement* element);

// Branching, progression and level flow; the players' armory and teleports.
KyStoryAction* CreateStartRootAction(const tinyxml2::XMLElement* element);
KyStoryAction* CreateStartPlayerAction(const tinyxml2::XMLElement* element);
KyStoryAction* CreateSetStoryProgression(const tinyxml2::XMLElement* element);
KyStoryAction* CreateCompareStoryProgression(const tinyxml2::XMLElement* element);
KyStoryAction* CreateCompareState(const tinyxml2::XMLElement* element);
KyStoryAction* CreateTestAnim(const tinyxml2::XMLElement* element);
KyStoryAction* CreateSetExitVote(const tinyxml2::XMLElement* element);
KyStoryAction* CreateActivateArmory(const tinyxml2::XMLElement* element);
KyStoryAction* CreateTeleportPlayers(const tinyxml2::XMLElement* element);
}  // namespace KyStoryActionFactory

namespace KyStoryActionFactoryDefs
{
// The player control word named by a "controlflags" element: its attribute
// "value" (unsigned decimal) ORed with the bits of each "controlflag" child;
// 0 for a null element.
uint32_t ConvertXMLToControlFlags(const tinyxml2::XMLElement* element);
}  // namespace KyStoryActionFactoryDefs
