#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"

class KyEntityMessage;
namespace tinyxml2
{
class XMLElement;
}

// The arc of clips a shielded target draws back to its battery, as the
// battery's "arc" element describes it.
struct KyShieldBatteryArcData
{
    KyStringFixed<64> asset;  // clip repeated along the arc; empty: no arc
    float maxLength = 0.0f;   // the battery's "maxrange", set after reading
    float endOffset = 0.0f;   // cut off the arc at the target end
    int32_t zShift = 1;       // added to the depth of the segments

    // Reads "asset", "endoffset" and "zshift" where present; a malformed
    // value keeps what was there. Always succeeds.
    bool ReadXml(const tinyxml2::XMLElement* element);
};

// Between shield batteries and the targets they shield: the battery searches
// its subscribers, asks targets where they are, activates and releases them;
// a target tells its battery when it goes away. Game thread only.
namespace KyShieldBatteryMessage
{
struct tSearchSlot
{
    KyEntityHandle target;  // null: empty
    float distance = 0.0f;
};

struct tTargetSearch
{
    Math::KyVector2 center;
    float range = 0.0f;
    std::vector<tSearchSlot> slots;  // sized by the battery, nearest first
};

struct tActivateData
{
    KyEntityHandle battery;
    KyStringFixed<64> shieldGraphic;
    KyShieldBatteryArcData arc;
    float refresh = 0.0f;
    bool activate = false;  // false: release
};

// To every subscriber; only with an entity manager.
void SearchForTargets(tTargetSearch& search);
// True when the target answers a position within range of from (inclusive).
bool QueryTargetPosition(const KyEntityHandle& battery, const KyEntityHandle& target, const Math::KyVector2& from,
                         float range);
bool ActivateTarget(const KyEntityHandle& battery, const KyEntityHandle& target, const char* shieldGraphic,
                    const KyShieldBatteryArcData& arc, float refresh, bool activate);
void DisconnectTarget(const KyEntityHandle& battery, const KyEntityHandle& target);
bool IsActiveTarget(const KyEntityHandle& target);
// Nothing answers this yet, so it is false for every entity.
bool IsAdoptingShieldBatteryFunctionality(const KyEntityHandle& target);

// A target answering the search: keeps the slots the nearest targets in
// ascending distance, a newcomer before an equal one; beyond range, or past
// the last slot, it is dropped.
void InsertSearchCandidate(const KyEntityHandle& candidate, const Math::KyVector2& position, KyEntityMessage& message);
void InsertSearchCandidate(const KyEntityHandle& candidate, const Math::KyVector2& position, tTargetSearch& search);
const tActivateData* GetActivateData(const KyEntityMessage& message);
// The target named by the network id in "ShieldBattery.DisconnectTarget".
KyEntityHandle GetTargetHandle(const KyEntityMessage& message);
}  // namespace KyShieldBatteryMessage
