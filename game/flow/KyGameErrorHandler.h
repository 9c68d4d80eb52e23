#pragma once

#include <cstdint>
#include <vector>

class KyGameUserBase;
class KyInputDevice;

// The game's error prompts for its users (signed out, controller removed).
// Not built yet: it keeps the requests in order; showing them, the error
// states and the pause they hold come with the error handler itself.
class KyGameErrorHandler
{
public:
    enum RequestType : int32_t
    {
        kRequestSignedOut = 2,
        kRequestControllerRemoved = 3,
    };
    // The input mode of both user prompts: any device of the user answers.
    static constexpr int32_t kInputModeUser = 3;

    struct Request
    {
        int32_t m_type = 0;
        int32_t m_inputMode = 0;
        KyGameUserBase* m_user = nullptr;
        KyInputDevice* m_device = nullptr;
        int32_t m_flag = 0;  // controller removed: 0 the user's device, 1 its pad
        bool m_signInAtOnce = false;
    };

    // No current error and none queued.
    bool IsIdle() const { return m_requests.empty(); }
    void MakeSignedOutRequest(KyGameUserBase* user, bool signInAtOnce);
    void MakeControllerRemovedRequest(KyGameUserBase* user, KyInputDevice* device, int32_t flag);
    // Takes away a high-priority prompt of the type that is showing (none is shown yet).
    void DismissHighPriorityPrompt(int32_t type);
    void Update(float dt);

    const std::vector<Request>& GetRequests() const { return m_requests; }
    int32_t GetDismissCount() const { return m_dismissCount; }

private:
    std::vector<Request> m_requests;
    int32_t m_dismissCount = 0;
};
