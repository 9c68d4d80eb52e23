#pragma once

#include <cstdint>

// A menu as the session manager's shared-menu messages reach it: a remote
// user's input and item interactions, and whether that user drives it.
class IKySessionMenu
{
public:
    virtual ~IKySessionMenu() = default;
    // The input record of a remote user: kind, direction and the rest of it.
    virtual void ApplyRemoteInput(int32_t user, const uint8_t* body, uint32_t size) = 0;
    // An interaction with the menu's root item (76 bytes).
    virtual void ApplyRemoteInteraction(int32_t user, const uint8_t* body) = 0;
    // The larger interaction with the menu's root item (128 bytes).
    virtual void ApplyRemoteInteractionLarge(int32_t user, const uint8_t* body) = 0;
    virtual void EnableUser(int32_t user) = 0;
    virtual void DisableUser(int32_t user) = 0;
};

// Finds a menu by name in the menu manager's layers; the session manager
// uses the last layer that holds it.
class IKySessionMenuLookup
{
public:
    virtual ~IKySessionMenuLookup() = default;
    virtual int32_t GetLayerCount() const = 0;
    // The menu of that name in the layer, or null.
    virtual IKySessionMenu* FindMenu(int32_t layer, const char* name) const = 0;
};
