#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

class KyGameManager;
class KyGameSessionManagerBase;
class KyGameUserBase;
class KyGameUserManagerBase;
class KyInputDevice;
class KyStateStack;

// The errors that need the players' attention (a lost connection, a profile
// that failed to load or save, a user who picked a user already playing, a
// signed-out user, a removed controller) go to this one object. Five kinds
// show at once as prompts; signed-out users and removed controllers run a
// small machine of error states with their own menus. While an error is
// current the game is paused with pause flag 8; errors that arrive meanwhile
// wait in a queue. Made by the game manager, ticked every game tick. Game
// thread only.
class KyGameErrorHandler
{
public:
    enum ErrorType : int32_t
    {
        kErrorFailedLoadProfile = 0,
        kErrorFailedSaveProfile = 1,
        kRequestSignedOut = 2,
        kRequestControllerRemoved = 3,
        kErrorLostNetConnection = 4,
        kErrorChoseExistingUser = 5,
        kErrorSwitchedToExistingUser = 6,
    };
    // The input mode of the user prompts: the shared devices answer.
    static constexpr int32_t kInputModeUser = 3;
    static constexpr uint32_t kPauseFlag = 8;

    struct Request
    {
        int32_t m_type = 0;
        int32_t m_inputMode = 0;
        KyGameUserBase* m_user = nullptr;
        KyInputDevice* m_device = nullptr;
        uint8_t m_flag = 0;  // signed out: sign in at once; controller removed: 1 its pad
    };

    struct SignedOutRecord
    {
        KyGameUserBase* m_user = nullptr;
        KyInputDevice* m_device = nullptr;
        uint32_t m_words[2] = {};
        uint8_t m_signInAtOnce = 0;
    };

    struct ControllerRemovedRecord
    {
        KyGameUserBase* m_user = nullptr;
        KyInputDevice* m_device = nullptr;
        uint8_t m_flag = 0;
    };

    KyGameErrorHandler(KyGameManager* game, KyGameUserManagerBase* users, KyGameSessionManagerBase* sessions);
    ~KyGameErrorHandler();
    KyGameErrorHandler(const KyGameErrorHandler&) = delete;
    KyGameErrorHandler& operator=(const KyGameErrorHandler&) = delete;

    // The handler of the running game (set while one exists).
    static KyGameErrorHandler* GetInstance();

    static Request MakeRequest(int32_t type, int32_t inputMode);
    static Request MakeSignedOutRequest(KyGameUserBase* user, bool signInAtOnce);
    static Request MakeControllerRemovedRequest(KyGameUserBase* user, KyInputDevice* device, uint8_t flag);

    // Starts the error at once when nothing is current or queued, else queues it.
    void RequestError(const Request& request);
    void Tick(float dt);
    // An error is current or waiting.
    bool IsErrorActive() const { return m_current != -1 || !m_queue.empty(); }
    // Takes the network-lost prompt away for a signed-out (2) or
    // controller-removed (3) error that must show instead.
    void DismissHighPriorityPrompt(int32_t type);
    void ClearError();
    // The prompts' answer.
    static void ClearErrorPrompt(void* invoker, int32_t choice);
    void ChangeErrorState(const char* name);

    int32_t GetCurrentError() const { return m_current; }
    const char* GetErrorStateName() const;
    size_t GetQueuedCount() const { return m_queue.size(); }
    const Request* GetQueuedRequest(size_t index) const { return index < m_queue.size() ? &m_queue[index] : nullptr; }
    SignedOutRecord& GetSignedOutRecord() { return *m_signedOut; }
    ControllerRemovedRecord& GetControllerRemovedRecord() { return *m_controllerRemoved; }
    KyGameManager* GetGameManager() const { return m_game; }
    KyGameUserManagerBase* GetUserManager() const { return m_users; }
    KyGameSessionManagerBase* GetSessionManager() const { return m_sessions; }

private:
    // True: started or consumed; false: it must wait.
    bool TryStartError(const Request& request);
    void MakeCurrent(int32_t type);
    void ShowPrompt(int32_t type, int32_t inputMode);

    KyGameManager* m_game;
    KyGameUserManagerBase* m_users;
    KyGameSessionManagerBase* m_sessions;
    KyStateStack* m_states;
    SignedOutRecord* m_signedOut;
    ControllerRemovedRecord* m_controllerRemoved;
    std::deque<Request> m_queue;
    int32_t m_current = -1;
};
