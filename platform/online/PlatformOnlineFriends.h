#pragma once

#include <cstdint>

// The local user's friends on the online platform: "friend=<id> <name>"
// lines of the layer's settings ("online_settings.txt" in the user's data
// folder), read when the layer starts; tests may add them directly. Friends have
// no avatar images and there is no overlay to show a profile in.
namespace PlatformOnlineFriends
{
// One "<id> <name>" setting; false (and none added) for a malformed one or id 0.
bool AddFromSetting(const char* value);
void Clear();
// Adds a friend, or renames one already in the list.
void Add(uint64_t id, const char* name);
int32_t GetCount();
// 0 past the end.
uint64_t GetId(int32_t index);
// The friend's name, or "" for someone not in the list.
const char* GetName(uint64_t id);
// The connect string of the last invite dialog asked for ("" when none):
// there is no overlay to show it in, so it is only kept.
const char* GetLastInviteConnectString();
}  // namespace PlatformOnlineFriends
