#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/messages/KyCompassTexts.h"

class KyEntityHandle;
class KyEntityMessage;

// The objective compass of the HUD: entries updated one at a time or in
// batches, the full-screen compass shown, hidden and asked about. Every sender
// creates the entity manager when it is missing.
namespace KyUpdateCompassMessage
{
struct UpdateCompassData
{
    int32_t list = 0;     // 0-3; senders here use 1-3
    uint32_t entry = 0;   // index within the list
    const void* reference = nullptr;
    int32_t number = -1;  // list 0: the player character the entry points at
    bool active = false;
    bool alternateLabels = false;
    bool distanceMargin = false;
    int32_t visibilityMode = 0;  // 1 never, 2 off screen only, 3 on screen only, else always
    Math::KyVector3 target;
    KyBounds2D bounds;
    Math::KyVector3 screenOffset;
    uint32_t palette[2] = {0, 0};
    const CompassTexts* texts = nullptr;
};

enum eVisibilityMode : int32_t
{
    kVisibilityNever = 1,
    kVisibilityOffScreen = 2,
    kVisibilityOnScreen = 3,
};

void Broadcast(int32_t list, uint32_t entry, const void* reference, bool active, bool alternateLabels,
               int32_t visibilityMode, bool distanceMargin, const Math::KyVector3& target, const KyBounds2D& bounds,
               const Math::KyVector3& screenOffset, const uint32_t (&palette)[2], int32_t number,
               const CompassTexts* texts);
void UpdateVector(std::vector<UpdateCompassData>& entries);
void ShowFullScreenCompass();
void HideFullScreenCompass();
// False when no compass answers.
bool IsFullScreenCompassVisible();
}  // namespace KyUpdateCompassMessage

// The end-of-mission extraction, told to a player character. Nothing is sent
// without an entity manager or to an empty target handle.
namespace KyExtractMessageDefs
{
struct ExtractData
{
    float progress = 0.0f;  // 0 to 1
    int32_t depth = 0;      // the extraction beam's depth
    bool autoExtract = false;
};

void Extract(const KyEntityHandle& target);
// The progress is clamped to [0, 1].
void InformInExtractBeam(const KyEntityHandle& target, float progress, bool autoExtract, int32_t depth);
// Only to a target that resolves to a live entity.
void InformExitedExtractBeam(const KyEntityHandle& target);

float GetProgress(const KyEntityMessage& message);
int32_t GetDepth(const KyEntityMessage& message);
bool GetAutoExtract(const KyEntityMessage& message);
}  // namespace KyExtractMessageDefs
