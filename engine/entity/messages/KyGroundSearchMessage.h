#pragma once

// The collision component's two ground-search settings, read with
// "QueryGroundSearch" (pointer to fill) and set with "RequestGroundSearch"
// (const pointer). The senders come with the hazard catalogue.
namespace KyGroundSearchMessage
{
struct GroundSearchInfo
{
    bool useGroundZ = false;
    float groundSearchDistance = 0.0f;
};
}  // namespace KyGroundSearchMessage
