#pragma once

class KyEntityHandle;

// The collision component's two ground-search settings, read with
// "QueryGroundSearch" (pointer to fill) and set with "RequestGroundSearch"
// (const pointer). Both senders create the entity manager when it is missing.
namespace KyGroundSearchMessage
{
struct GroundSearchInfo
{
    bool useGroundZ = false;
    float groundSearchDistance = 0.0f;
};

void Query(KyEntityHandle target, GroundSearchInfo* info);
void Request(KyEntityHandle target, const GroundSearchInfo& info);
}  // namespace KyGroundSearchMessage
