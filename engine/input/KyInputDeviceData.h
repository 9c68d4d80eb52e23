#pragma once

#include <cstdint>

class KyTypeRecord;

// Input types a device's data answers with.
enum KyInputType : int32_t
{
    kInputTypeAny = 0,
    kInputTypePad = 1,
    kInputTypeKeyboard = 2,
    kInputTypeMouse = 3,
};

// The pad button bits, the same for every pad family.
enum KyPadButton : uint16_t
{
    kPadButtonUp = 0x0001,
    kPadButtonDown = 0x0002,
    kPadButtonLeft = 0x0004,
    kPadButtonRight = 0x0008,
    kPadButtonStart = 0x0010,
    kPadButtonBack = 0x0020,
    kPadButtonLeftStick = 0x0040,
    kPadButtonRightStick = 0x0080,
    kPadButtonLeftBumper = 0x0100,
    kPadButtonRightBumper = 0x0200,
    kPadButtonLeftTrigger = 0x0400,
    kPadButtonRightTrigger = 0x0800,
    kPadButtonFaceTop = 0x1000,
    kPadButtonFaceBottom = 0x2000,
    kPadButtonFaceLeft = 0x4000,
    kPadButtonFaceRight = 0x8000,
};

struct KyInputPoint
{
    float m_x = 0.0f;
    float m_y = 0.0f;
};

// The per-frame snapshot of one device that bindings and menus read. Each data
// class has a type record of its own so that readers can tell them apart.
class KyInputDeviceData
{
public:
    static const KyTypeRecord* GetStaticType();
    virtual const KyTypeRecord* GetType() const;
    virtual int32_t GetInputType() const = 0;
    virtual ~KyInputDeviceData() = default;
};

// Buttons and sticks of a pad: sticks -1..1, x to the right, y up. Triggers
// reach the data only as button bits.
class KyGamePadInputDeviceData : public KyInputDeviceData
{
public:
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    int32_t GetInputType() const override { return kInputTypePad; }

    void Clear()
    {
        m_buttons = 0;
        m_leftX = m_leftY = m_rightX = m_rightY = 0.0f;
    }

    uint16_t m_buttons = 0;
    float m_leftX = 0.0f;
    float m_leftY = 0.0f;
    float m_rightX = 0.0f;
    float m_rightY = 0.0f;
};

// One held byte per Windows virtual-key code, after the keyboard's remapping.
class KyKeyboardInputDeviceData : public KyInputDeviceData
{
public:
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    int32_t GetInputType() const override { return kInputTypeKeyboard; }
    virtual bool IsKeyDown(uint8_t key) const { return m_keys[key] != 0; }

    void SetKey(uint8_t key, bool down) { m_keys[key] = down ? 1 : 0; }
    void ReleaseAll();

private:
    uint8_t m_keys[256] = {};
};

// Mouse buttons: bit 0 left, 1 middle, 2 right, 3 first extra, 4 second extra.
class KyMouseInputDeviceData : public KyInputDeviceData
{
public:
    static constexpr int32_t kButtonCount = 5;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    int32_t GetInputType() const override { return kInputTypeMouse; }

    virtual bool IsButtonDown(int32_t button) const;
    virtual const KyInputPoint* GetPosition() const { return &m_position; }
    virtual const KyInputPoint* GetViewPosition() const { return &m_viewPosition; }
    virtual const KyInputPoint* GetDelta() const { return &m_delta; }
    virtual float GetWheel() const { return m_wheel; }

    bool IsAnyButtonDown() const { return m_buttons != 0; }
    void SetButton(int32_t button, bool down);
    void SetDelta(const KyInputPoint& delta) { m_delta = delta; }
    void SetWheel(float wheel) { m_wheel = wheel; }
    // Window client pixels, clamped to the client area; the view position
    // follows through the letter-boxed game viewport and is not clamped, so a
    // point over a bar lies outside the view.
    void SetPosition(const KyInputPoint& position);
    // Game-view coordinates, clamped to the view; the window position follows
    // from the requested (unclamped) values.
    void SetViewPosition(const KyInputPoint& position);
    // Buttons, motion and wheel to zero; positions stay.
    void ClearFrameState();

private:
    KyInputPoint m_position;
    KyInputPoint m_viewPosition;
    uint8_t m_buttons = 0;
    KyInputPoint m_delta;
    float m_wheel = 0.0f;
};
