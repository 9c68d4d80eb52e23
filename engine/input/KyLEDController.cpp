/*
 * Turns game messages and low health into text commands and feeds them to a serial port at a
 * limited rate. The message handlers and the timers in UpdateOpen only fill the queue;
 * SendNextCommand alone writes to the port, from the front. Update drives it all: it either
 * retries a closed port or runs the open one, so commands queued while the port is closed wait
 * there until it opens. The queue, the last palette and the last colour are changed under m_lock.
 */
#include "engine/input/KyLEDController.h"

#include <algorithm>
#include <cmath>

#include "engine/core/KyHash.h"
#include "engine/resource/KyVxaPaletteLibrary.h"
#include "engine/resource/KyVxaReferenceTable.h"

namespace
{
constexpr KyHash kMsgFlashScreen("FlashScreen");
constexpr KyHash kMsgDuvevPalette("InformTradeshowDuvevPalette");
constexpr KyHash kMsgClearStickLED("ClearStickLED");
constexpr KyHash kDuvevGroup("duvev");
constexpr KyHash kPrimaryColorTag("Primary Color");
// Static storage, so the pointer GetMessageIds returns stays valid.
constexpr uint32_t kMessages[] = {kMsgFlashScreen.GetValue(), kMsgDuvevPalette.GetValue(),
                                  kMsgClearStickLED.GetValue()};

float Clamp01(float value) { return std::min(1.0f, std::max(0.0f, value)); }

// Makes a colour more vivid for the stick's light: the saturation doubled.
void Saturate(const float in[4], float out[4])
{
    // Goes from RGB to hue, saturation and value, doubles the saturation and goes back. For (0.8,
    // 0.6, 0.6) the saturation rises from 0.25 to 0.5 and the result is (0.8, 0.4, 0.4).
    const float r = Clamp01(in[0]), g = Clamp01(in[1]), b = Clamp01(in[2]);
    const float maximum = std::max({r, g, b});
    const float minimum = std::min({r, g, b});
    const float delta = maximum - minimum;
    float hue = 0.0f;
    // Greys have no hue and would divide by zero here; with saturation 0 they come out unchanged.
    if (delta > 0.0f)
    {
        if (maximum == r)
            hue = 60.0f * std::fmod((g - b) / delta, 6.0f);
        else if (maximum == g)
            hue = 60.0f * ((b - r) / delta + 2.0f);
        else
            hue = 60.0f * ((r - g) / delta + 4.0f);
        // Happens when red is strongest and blue exceeds green: (1, 0, 0.5) gives -30, which
        // becomes 330.
        if (hue < 0.0f)
            hue += 360.0f;
    }
    const float value = Clamp01(maximum);
    const float saturation = Clamp01((maximum > 0.0f ? delta / maximum : 0.0f) * 2.0f);
    const float chroma = value * saturation;
    const float x = chroma * (1.0f - std::fabs(std::fmod(hue / 60.0f, 2.0f) - 1.0f));
    // Added to every channel, this brings the strongest one back up to the original value.
    const float m = value - chroma;
    float rgb[3];
    // Each case covers 60 degrees of hue. The modulo sends a hue that rounds up to 360 back to
    // case 0.
    switch (int32_t(hue / 60.0f) % 6)
    {
    case 0: rgb[0] = chroma, rgb[1] = x, rgb[2] = 0; break;
    case 1: rgb[0] = x, rgb[1] = chroma, rgb[2] = 0; break;
    case 2: rgb[0] = 0, rgb[1] = chroma, rgb[2] = x; break;
    case 3: rgb[0] = 0, rgb[1] = x, rgb[2] = chroma; break;
    case 4: rgb[0] = x, rgb[1] = 0, rgb[2] = chroma; break;
    default: rgb[0] = chroma, rgb[1] = 0, rgb[2] = x; break;
    }
    for (int32_t i = 0; i < 3; ++i)
        out[i] = rgb[i] + m;
    out[3] = 1.0f;
}
}  // namespace

// The default source makes m_portName callable from the start; it is called without a test for an
// empty function.
KyLEDController::KyLEDController() : m_portName([] { return KyStringFixed<64>("COM3"); }) { m_queue.reserve(8); }

KyLEDController::~KyLEDController()
{
    if (m_portOpen)
        m_port.Close();
    KyScopedLock lock(m_lock);
    m_queue.clear();
}

void KyLEDController::Update(float dt)
{
    if (!m_portOpen)
    {
        m_openRetryTimer += dt;
        if (m_openRetryTimer > kOpenRetrySeconds)
        {
            m_openRetryTimer = 0.0f;
            PlatformSerialPort::Settings settings;
            settings.m_readEnabled = true;
            settings.m_writeEnabled = true;
            settings.m_baudRate = kBaudRate;
            settings.m_dataBits = 8;
            m_portOpen = m_port.Open(m_portName().CStr(), settings);
        }
        // Returns even after a successful open, so the first command goes out on a later update.
        return;
    }
    UpdateOpen(dt);
}

void KyLEDController::UpdateOpen(float dt)
{
    m_port.Tick(dt);
    if (!m_port.IsOpen())
    {
        m_portOpen = false;
        return;
    }
    // A changed setting closes the port; Update then opens the new name after the retry delay. The
    // queue survives the switch.
    if (m_port.GetPortName() != m_portName())
    {
        m_port.Close();
        m_portOpen = false;
        return;
    }
    KyScopedLock lock(m_lock);
    m_keepAliveTimer += dt;
    if (m_keepAliveTimer >= kKeepAliveSeconds)
    {
        m_keepAliveTimer = 0.0f;
        // While the port refuses writes, a waiting keep-alive is enough.
        if (!IsQueued(kCommandKeepAlive))
            Queue(kCommandKeepAlive, "\r");
    }
    m_healthCheckTimer += dt;
    if (m_healthCheckTimer >= kHealthCheckSeconds)
    {
        float health = 0.0f, maxHealth = 0.0f;
        // Health 50 of 100 flashes, 60 does not. The timer restarts only on a flash, so once a
        // second has passed, healthy players are checked on every tick and a drop is noticed at
        // once.
        if (m_health && m_health(health, maxHealth) && maxHealth > 0.0f && health / maxHealth < kLowHealthFraction)
        {
            m_healthCheckTimer = 0.0f;
            // Overwrites a waiting green flash, whereas OnFlashScreen leaves a waiting red one
            // alone.
            Queue(kCommandScreenFlash, "flashscreen(255,0,0,50)\r");
        }
    }
    SendNextCommand(dt);
}

void KyLEDController::SendNextCommand(float dt)
{
    // UpdateOpen already holds this lock when it calls here, so the lock has to be re-entrant.
    KyScopedLock lock(m_lock);
    m_sendTimer += dt;
    if (m_queue.empty() || m_sendTimer <= kSendIntervalSeconds)
        return;
    const Command& next = m_queue.front();
    // A refused write leaves the command in front and the timer running, so the next tick tries
    // again.
    if (m_port.WriteAsync(reinterpret_cast<const uint8_t*>(next.m_text.CStr()), uint32_t(next.m_text.Length())))
    {
        m_queue.erase(m_queue.begin());
        m_sendTimer = 0.0f;
    }
}

bool KyLEDController::IsQueued(int32_t kind) const
{
    // Callers hold m_lock, as they do for Queue.
    for (const Command& command : m_queue)
    {
        if (command.m_kind == kind)
            return true;
    }
    return false;
}

void KyLEDController::Queue(int32_t kind, const char* text)
{
    for (Command& command : m_queue)
    {
        if (command.m_kind == kind)
        {
            // The command keeps its place in the queue, so frequent colour changes do not push it
            // back.
            command.m_text = text;
            return;
        }
    }
    m_queue.push_back({kind, KyStringFixed<64>(text)});
}

std::vector<KyLEDController::Command> KyLEDController::GetQueue() const
{
    KyScopedLock lock(m_lock);
    // Returns a copy, which the caller can read after the lock is released.
    return m_queue;
}

const uint32_t* KyLEDController::GetMessageIds(uint32_t& count)
{
    count = uint32_t(std::size(kMessages));
    return kMessages;
}

int32_t KyLEDController::HandleMessage(uint32_t id, const KyVxaPaletteKey* key)
{
    if (id == kMsgFlashScreen.GetValue())
        return OnFlashScreen();
    if (id == kMsgClearStickLED.GetValue())
        return OnClearStickLED();
    if (id == kMsgDuvevPalette.GetValue())
        return key != nullptr ? OnDuvevPalette(*key) : 2;
    return 1;
}

int32_t KyLEDController::OnFlashScreen()
{
    KyScopedLock lock(m_lock);
    if (!IsQueued(kCommandScreenFlash))
        Queue(kCommandScreenFlash, "flashscreen(0,255,0,50)\r");
    return 1;
}

int32_t KyLEDController::OnClearStickLED()
{
    KyScopedLock lock(m_lock);
    // Forgetting the palette lets the same one light the stick again after a clear.
    m_lastPaletteHash = 0;
    std::fill(std::begin(m_lastColor), std::end(m_lastColor), 0.0f);
    Queue(kCommandStickColor, "setstick(0,0,0)\r");
    return 1;
}

int32_t KyLEDController::OnDuvevPalette(const KyVxaPaletteKey& key)
{
    KyScopedLock lock(m_lock);
    // A repeated palette or one of another group counts as handled and changes nothing.
    if (key.m_paletteHash == m_lastPaletteHash || key.m_groupHash != kDuvevGroup.GetValue())
        return 1;
    const KyVxaReferenceTable* table = KyVxaReferenceTable::PeekInstance();
    const KyVxaPaletteLibrary* library = table ? table->GetPaletteLibrary() : nullptr;
    const KyVxaPaletteGroup* group = library ? library->FindPaletteGroup(key.m_groupHash) : nullptr;
    // Failing here or below leaves the remembered palette alone, so the same message can succeed
    // later.
    if (group == nullptr)
        return 2;
    const int32_t index = group->GetPaletteIndex(kPrimaryColorTag.GetValue());
    const KyVxaPalette* palette = group->FindPalette(key.m_paletteHash);
    if (palette == nullptr || index < 0)
        return 2;
    static const float kBlack[4] = {0, 0, 0, 0};
    // An index past the palette's colours falls back to black, which Saturate keeps black.
    const float* source = index < int32_t(KyVxaPalette::kMaxColors) ? palette->GetColor(uint32_t(index)) : nullptr;
    float color[4];
    Saturate(source ? source : kBlack, color);
    m_lastPaletteHash = key.m_paletteHash;
    std::copy(color, color + 4, m_lastColor);
    KyStringFixed<64> text;
    // The conversion truncates, so 0.5 becomes 127. The longest command has 22 characters and fits
    // the fixed string.
    text.Format("setstick(%d,%d,%d)\r", int(color[0] * 255.0f), int(color[1] * 255.0f), int(color[2] * 255.0f));
    Queue(kCommandStickColor, text.CStr());
    return 1;
}
