#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/resource/KyAsyncResourceCreator.h"

class ISteamUtils;

// One text through the platform's text filter, as a background job of the
// asynchronous resource creator: the filter runs on the queue's worker, the
// completion on the game thread. The owner (the string validator) may cancel
// it from the game thread while the filter runs; a cancelled job never calls
// its completion.
class PlatformStringValidatorOperation : public KyAsyncResourceCreator::ResourceCreator
{
public:
    // (handle, failed, filtered text, context) on the game thread.
    using Completion = void (*)(void* object, int32_t handle, bool failed, const char* text, int64_t context);

    // kind: 0 a name, 1 chat, 2 game content, others unspecified. The filter
    // is the platform's unless one is given.
    PlatformStringValidatorOperation(int32_t handle, int32_t kind, uint64_t sourceId, const char* text,
                                     Completion completion, void* object, int64_t context,
                                     ISteamUtils* filter = nullptr);

    void Create(const char* name) override;
    void OnCreated(const char* name) override;
    bool RequestCancel() override;
    bool IsCancelable() const override { return true; }

    // The platform's filtering context of a text kind: name 3, chat 2, game
    // content 1, unknown 0.
    static int32_t GetFilterContext(int32_t kind);

    int32_t GetHandle() const { return m_handle; }
    int32_t GetResult() const { return m_result; }
    const std::string& GetText() const { return m_text; }

private:
    int32_t m_handle;
    int32_t m_kind;
    uint64_t m_sourceId;
    std::string m_text;
    int32_t m_result = 1;
    Completion m_completion;
    void* m_object;
    int64_t m_context;
    ISteamUtils* m_filter;
    // Set by the game thread while the worker may be filtering.
    std::atomic<bool> m_cancelled{false};
};
