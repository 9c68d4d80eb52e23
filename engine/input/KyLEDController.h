#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyStringFixed.h"
#include "engine/input/PlatformSerialPort.h"

struct KyVxaPaletteKey;

// An optional light device on a serial port: lights an arcade stick in an
// alien's colour and flashes a screen, driven by short text commands. At most
// one command of each kind waits; one goes out every 0.35 s while the port is
// open, and the port is retried every second while it is not. Game thread
// only; the queue and the colour are kept under the controller's lock, which
// is taken before the port's, never after. The entity messages
// "InformTradeshowDuvevPalette", "FlashScreen" and "ClearStickLED" reach it
// through HandleMessage from a receiver that its owner subscribes (the input
// code sits below the entity framework).
class KyLEDController
{
public:
    enum CommandKind : int32_t
    {
        kCommandStickColor = 0,
        kCommandScreenFlash = 1,
        kCommandKeepAlive = 2,
    };
    struct Command
    {
        int32_t m_kind;
        KyStringFixed<64> m_text;
    };

    static constexpr float kOpenRetrySeconds = 1.0f;
    static constexpr float kKeepAliveSeconds = 2.0f;
    static constexpr float kHealthCheckSeconds = 1.0f;
    static constexpr float kSendIntervalSeconds = 0.35f;
    static constexpr float kLowHealthFraction = 0.52f;
    static constexpr uint32_t kBaudRate = 57600;

    // The serial port setting, read every tick ("COM3" until one is given).
    using PortNameSource = std::function<KyStringFixed<64>()>;
    // The first player's health and maximum; false when there is no player.
    using HealthSource = std::function<bool(float& health, float& maxHealth)>;

    KyLEDController();
    ~KyLEDController();
    KyLEDController(const KyLEDController&) = delete;
    KyLEDController& operator=(const KyLEDController&) = delete;

    void SetPortNameSource(PortNameSource source) { m_portName = std::move(source); }
    void SetHealthSource(HealthSource source) { m_health = std::move(source); }

    void Update(float dt);

    // The message ids it handles, for the owner's subscription.
    static const uint32_t* GetMessageIds(uint32_t& count);
    // A message by id (the palette message carries a palette key); 1 handled,
    // 2 not handled. Other ids answer 1.
    int32_t HandleMessage(uint32_t id, const KyVxaPaletteKey* key);
    int32_t OnFlashScreen();
    int32_t OnDuvevPalette(const KyVxaPaletteKey& key);
    int32_t OnClearStickLED();

    bool IsPortOpen() const { return m_portOpen; }
    std::vector<Command> GetQueue() const;
    PlatformSerialPort& GetPort() { return m_port; }

private:
    void UpdateOpen(float dt);
    void SendNextCommand(float dt);
    // Replaces the text of a queued command of the kind, or appends one.
    void Queue(int32_t kind, const char* text);
    bool IsQueued(int32_t kind) const;

    bool m_portOpen = false;
    PlatformSerialPort m_port;
    mutable KyCriticalSection m_lock;
    uint32_t m_lastPaletteHash = 0;
    float m_lastColor[4] = {};
    std::vector<Command> m_queue;
    float m_openRetryTimer = 0.0f;
    float m_keepAliveTimer = 0.0f;
    float m_healthCheckTimer = 0.0f;
    float m_sendTimer = 0.0f;
    PortNameSource m_portName;
    HealthSource m_health;
};
