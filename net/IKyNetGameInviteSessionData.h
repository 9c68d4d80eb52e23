#pragma once

#include <cstdint>

// The lobby data of a session the user was invited to, fetched before the
// game joins it so that the front end can check and show it: the host's
// published key/value pairs and the inviting user's name.
class IKyNetGameInviteSessionData
{
public:
    static constexpr int32_t kStateFree = -1;
    static constexpr int32_t kStateWaiting = 0;
    static constexpr int32_t kStateReady = 1;
    static constexpr int32_t kStateFailed = 2;
    static constexpr uint32_t kTextSize = 64;

    virtual ~IKyNetGameInviteSessionData() = default;
    // Frees the pairs, state free, released flag clear.
    virtual void Clear() = 0;
    virtual int32_t GetState() const = 0;
    virtual int32_t GetCount() const = 0;
    // Copies the pair's texts (kTextSize bytes each, terminated); false for
    // an index out of range.
    virtual bool GetKeyValue(int32_t index, char* outKey, char* outValue) const = 0;
    virtual const char* GetName() const = 0;
    // 0, or KYNET_ERROR_SEARCH_FAILED when the lobby data could not be read.
    virtual uint32_t GetResult() const = 0;
};
