#pragma once

#include <cstdint>
#include <vector>

#include "engine/entity/KyComponentBase.h"

class IKyNetPlayer;
class KyGameCameraManager;
class KyGameSessionManagerBase;
class KyGameUserManagerBase;

// Shares camera positions between the machines of a session ("cameratracker"):
// every 2 s each machine sends its gameplay camera's position (game message
// 62); the tracker answers where the host's camera and each user's camera are
// and hands the remote cameras to replication as its focus positions.
class KyCameraTrackerComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "cameratracker";
    static constexpr uint32_t kMsgCameraPosition = 62;
    static constexpr uint32_t kMessageSize = 12;
    static constexpr float kSendInterval = 2.0f;
    static constexpr uint64_t kMaxAgeMs = 10000;

    struct Entry
    {
        int32_t userIndex;
        uint64_t timeMs;
        float x;
        float y;
    };

    explicit KyCameraTrackerComponent(int32_t priority = 0);
    ~KyCameraTrackerComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();

    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    void SetCameraManager(KyGameCameraManager* manager) { m_cameras = manager; }
    // Game message 62 from a peer (also the own message, recorded for the
    // first session-local user); false when its sender is no known user or the
    // position is not finite.
    bool ReceiveCameraPosition(const uint8_t* message, IKyNetPlayer* from);

    const std::vector<Entry>& GetEntries() const { return m_entries; }
    float GetHostCameraX() const { return m_hostX; }
    float GetHostCameraY() const { return m_hostY; }
    // Writes a message 62 with the position into out (kMessageSize bytes).
    static void WriteCameraPosition(float x, float y, uint8_t* out);

    // The game clock the entries are stamped with; tests set their own.
    using Clock = uint64_t (*)();
    void SetClock(Clock clock) { m_clock = clock; }

private:
    void HandlePostTick(float dt);
    bool OnCameraPosition(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    static bool DispatchCameraPosition(void* object, const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    uint64_t Now() const;

    KyGameUserManagerBase* m_users = nullptr;
    KyGameCameraManager* m_cameras = nullptr;
    KyGameSessionManagerBase* m_sessions = nullptr;
    std::vector<Entry> m_entries;
    float m_sendTimer = 0.0f;
    float m_hostX = 0.0f;
    float m_hostY = 0.0f;
    uint8_t m_handlerAdded = 0;
    Clock m_clock = nullptr;
};
