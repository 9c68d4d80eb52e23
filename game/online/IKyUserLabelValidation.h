#pragma once

#include <cstdint>

class KyGameUser;

// The string validator of the menus: queues a text for the platform's text
// filter and calls the completion on the game thread when it has answered.
class IKyStringValidator
{
public:
    // (object, handle, failed, filtered text, context)
    using Completion = void (*)(void* object, int32_t handle, bool failed, const char* text, int64_t context);
    virtual ~IKyStringValidator() = default;
    // kind: 0 a name, 1 chat, 2 game content. The request's handle (from 1),
    // or 0 when it was not queued.
    virtual int32_t Request(int32_t kind, uint64_t sourceId, const char* text, Completion completion, void* object,
                            int64_t context) = 0;
};

// The profile side of user labels: the label a player gave the profile and
// the label validated on this machine, which is the one names show.
class IKyUserLabelProfiles
{
public:
    virtual ~IKyUserLabelProfiles() = default;
    // The user's label, or null without a game profile.
    virtual const char* GetUserLabel(const KyGameUser* user) const = 0;
    // Stores the validated label and which label it was validated from (its hash).
    virtual void SetValidatedUserLabel(KyGameUser* user, const char* validated, uint32_t labelHash) = 0;
};
