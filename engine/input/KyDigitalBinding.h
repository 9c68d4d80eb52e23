#pragma once

#include <cstdint>

class KyInputDevice;
class KyInputDeviceData;
class KyTypeRecord;

// One physical input of a binding, as menus show it.
// m_kind: -1 nothing, 0 pad button, 1 pad stick, 2 keyboard key, 3 mouse
// button, 4 mouse wheel, 5 glyph image (m_code then holds the image path).
struct KyInputOrigin
{
    int32_t m_kind = -1;
    int32_t m_controllerType = -1;
    intptr_t m_code = 0;
};

// Which physical input makes an action active. Reset clears the level; each
// device's data fed through Update may set it; only Reset clears it again.
// Game thread only.
class KyDigitalBinding
{
public:
    KyDigitalBinding() = default;
    KyDigitalBinding(const KyDigitalBinding&) = delete;
    KyDigitalBinding& operator=(const KyDigitalBinding&) = delete;
    virtual ~KyDigitalBinding();

    virtual void Reset() { m_active = false; }
    virtual void Update(float dt, const KyInputDeviceData* data, int32_t controllerType);
    virtual bool DescribeForInputType(int32_t inputType, KyInputOrigin* out) const = 0;
    virtual bool DescribeForDevice(const KyInputDevice* device, KyInputOrigin* out) const = 0;
    virtual bool DescribeNthForInputType(int32_t inputType, uint32_t n, KyInputOrigin* out) const;
    virtual bool DescribeNthForDevice(const KyInputDevice* device, uint32_t n, KyInputOrigin* out) const;
    virtual bool IsActive() const { return m_active; }
    // The type of device data Update reads; Update leaves the binding as it
    // was for data of any other type (and for none). Null: it may read any.
    virtual const KyTypeRecord* GetDataTypeRead() const { return nullptr; }

    // The device that last turned the binding active; forgotten when it is destroyed.
    void SetLastDevice(KyInputDevice* device);
    KyInputDevice* GetLastDevice() const { return m_lastDevice; }

protected:
    bool m_active = false;

private:
    // A composite reads and clears the level of its children of the leaf
    // kinds below itself, without a virtual call.
    friend class KyCompositeDigitalBinding;

    static void OnDeviceRemoved(void* self, KyInputDevice* device);
    KyInputDevice* m_lastDevice = nullptr;
};

// Up to six owned children, filled from the front. A device's data reaches
// only the children that read its type, and Reset reaches only the children
// that may have changed since the last one: the others are as their last
// Reset left them (children change only through their composite).
//
// A child of one of the leaf kinds of this file (exactly that class, not a
// class derived from it) is read without virtual calls: its level is kept
// here as it is set, so asking the composite about it reads one mask. Any
// other child is driven and asked through its virtual operations.
class KyCompositeDigitalBinding : public KyDigitalBinding
{
public:
    static constexpr int32_t kMaxChildren = 6;

    ~KyCompositeDigitalBinding() override;
    // Nothing to do while no child is active and none driven virtually was updated.
    void Reset() override
    {
        if ((m_activeLeaves | m_updatedSinceReset) != 0)
            ResetChildren();
    }
    void Update(float dt, const KyInputDeviceData* data, int32_t controllerType) override;
    // Update with the data's type record (null for no data) given by the
    // caller, which asks it once for all its bindings.
    void UpdateWithType(float dt, const KyInputDeviceData* data, const KyTypeRecord* type, int32_t controllerType);
    bool DescribeForInputType(int32_t inputType, KyInputOrigin* out) const override;
    bool DescribeForDevice(const KyInputDevice* device, KyInputOrigin* out) const override;

    // Takes the child; false (and the child deleted) when all six slots are full.
    bool AddChild(KyDigitalBinding* child);
    // The children UpdateWithType hands data of that type (null: no data)
    // to, bit n child n; when none, it leaves the binding as it was.
    uint32_t ReadersOf(const KyTypeRecord* type) { return ChildrenReading(type); }
    // UpdateWithType for a caller that kept what ReadersOf answered for the
    // data's type (while GetChildrenGeneration stayed the same).
    void UpdateReadersOf(uint32_t readers, float dt, const KyInputDeviceData* data, int32_t controllerType);
    // Changes whenever a child is added to any composite: what ReadersOf
    // (and GetLeafRead) answered stays true while it stays the same.
    static uint32_t GetChildrenGeneration();

    // What a leaf child reads, copied from its fields (constant once it is
    // made) when it was added, so that reading it does not reach the child:
    // a key's byte, a mouse button (and in m_sign whether it is live), a
    // wheel's direction, a pad button's mask, a stick's axis (its index among
    // the four, -1 for none) and sign; a remapped button's alternate and the
    // controller types it reads it on.
    struct LeafRead
    {
        uint8_t m_kind = 0;
        int32_t m_value = 0;
        int32_t m_sign = 0;
        uint32_t m_alternate = 0;
        uint32_t m_alternateTypes = 0;
    };
    // Child n's read, when it is a leaf the composite reads itself (not one
    // driven through its virtual operations, nor a Steam action). A caller
    // that keeps it reads the leaf as the composite would, with IsLeafDown,
    // and tells the composite with SetLeafActive.
    bool GetLeafRead(int32_t child, LeafRead& out) const;
    // Whether data of the leaf's own type (or a kind of it) holds the leaf down.
    static bool IsLeafDown(const LeafRead& leaf, const KyInputDeviceData& data, int32_t controllerType);
    // Child n, a leaf, turned active, as an update of the composite sets it.
    void SetLeafActive(int32_t child)
    {
        m_children[child]->m_active = true;
        m_activeLeaves |= 1u << child;
    }
    KyDigitalBinding* GetChild(int32_t index) const { return index >= 0 && index < kMaxChildren ? m_children[index] : nullptr; }

protected:
    // True when one of the children is active.
    bool IsAnyChildActive() const { return m_activeLeaves != 0 || (m_virtualChildren != 0 && IsVirtualChildActive()); }

    // UpdateWithType asking every reader of the data, whatever the data
    // holds (the way it ran before a pad at rest was passed over).
    void UpdateEveryReader(float dt, const KyInputDeviceData* data, const KyTypeRecord* type, int32_t controllerType)
    {
        UpdateReaders(ChildrenReading(type), dt, data, controllerType);
    }

    KyDigitalBinding* m_children[kMaxChildren] = {};

private:
    // How a child is driven: the leaf kinds directly, any other child (a
    // composite, a class derived from a leaf) through its virtual operations.
    enum ChildKind : uint8_t
    {
        kChildVirtual,
        kChildKey,
        kChildMouseButton,
        kChildMouseWheel,
        kChildPadButton,
        kChildPadButtonRemap,
        kChildPadStick,
        kChildSteam,
    };
    static ChildKind KindOf(const KyDigitalBinding& child);
    void ResetChildren();
    bool IsVirtualChildActive() const;
    // The children that read data of that type (null: no data).
    uint32_t ChildrenReading(const KyTypeRecord* type);
    // The readers' update: each leaf reads the data, each other child gets it.
    void UpdateReaders(uint32_t readers, float dt, const KyInputDeviceData* data, int32_t controllerType);

    static LeafRead ReadOf(const KyDigitalBinding& child, ChildKind kind);
    LeafRead m_leafReads[kMaxChildren] = {};
    // Each child's GetDataTypeRead, asked when it was added.
    const KyTypeRecord* m_childReads[kMaxChildren] = {};
    ChildKind m_childKinds[kMaxChildren] = {};
    // Bit n: child n (driven through its virtual operations) was updated (or
    // added) since the last Reset.
    uint32_t m_updatedSinceReset = 0;
    // Bit n: child n, of a leaf kind, is active.
    uint32_t m_activeLeaves = 0;
    // Bit n: child n is driven through its virtual operations.
    uint32_t m_virtualChildren = 0;
    // Bit n: child n is a pad button, remapped pad button or stick leaf:
    // none of them turns active on pad data with no button held and the
    // sticks at rest.
    uint32_t m_padLeaves = 0;
    // The children that read each of the last data types met (a user's
    // devices bring a few: a pad's, a keyboard's, a mouse's), the oldest
    // replaced first; forgotten when a child is added.
    static constexpr int32_t kReaderTypes = 4;
    const KyTypeRecord* m_readersType[kReaderTypes] = {};
    uint8_t m_readersMask[kReaderTypes] = {};
    uint8_t m_readersCount = 0;
    uint8_t m_readersOldest = 0;
};

// Active when any child is.
class KyOrDigitalBinding : public KyCompositeDigitalBinding
{
public:
    bool DescribeNthForInputType(int32_t inputType, uint32_t n, KyInputOrigin* out) const override;
    bool DescribeNthForDevice(const KyInputDevice* device, uint32_t n, KyInputOrigin* out) const override;
    bool IsActive() const override { return IsAnyChildActive(); }
};

class KyKeyDigitalBinding : public KyDigitalBinding
{
public:
    explicit KyKeyDigitalBinding(uint32_t key) : m_key(key) {}
    void Update(float dt, const KyInputDeviceData* data, int32_t controllerType) override;
    bool DescribeForInputType(int32_t inputType, KyInputOrigin* out) const override;
    bool DescribeForDevice(const KyInputDevice* device, KyInputOrigin* out) const override;
    const KyTypeRecord* GetDataTypeRead() const override;

    const uint32_t m_key;
};

class KyMouseButtonDigitalBinding : public KyDigitalBinding
{
public:
    KyMouseButtonDigitalBinding(int32_t button, bool live) : m_button(button), m_live(live) {}
    void Update(float dt, const KyInputDeviceData* data, int32_t controllerType) override;
    bool DescribeForInputType(int32_t inputType, KyInputOrigin* out) const override;
    bool DescribeForDevice(const KyInputDevice* device, KyInputOrigin* out) const override;
    const KyTypeRecord* GetDataTypeRead() const override;

    const int32_t m_button;
    const bool m_live;
};

class KyMouseWheelDigitalBinding : public KyDigitalBinding
{
public:
    explicit KyMouseWheelDigitalBinding(int32_t direction) : m_direction(direction) {}
    void Update(float dt, const KyInputDeviceData* data, int32_t controllerType) override;
    bool DescribeForInputType(int32_t inputType, KyInputOrigin* out) const override;
    bool DescribeForDevice(const KyInputDevice* device, KyInputOrigin* out) const override;
    const KyTypeRecord* GetDataTypeRead() const override;

    const int32_t m_direction;
};

class KyPadButtonDigitalBinding : public KyDigitalBinding
{
public:
    explicit KyPadButtonDigitalBinding(uint32_t button) : m_button(button) {}
    void Update(float dt, const KyInputDeviceData* data, int32_t controllerType) override;
    bool DescribeForInputType(int32_t inputType, KyInputOrigin* out) const override;
    bool DescribeForDevice(const KyInputDevice* device, KyInputOrigin* out) const override;
    const KyTypeRecord* GetDataTypeRead() const override;
    // The mask the binding reads on a pad of that controller type.
    virtual uint32_t GetButton(int32_t controllerType) const;

    const uint32_t m_button;
};

// Reads the alternate button on the controller types of the mask (bit n type n).
class KyPadButtonRemapDigitalBinding : public KyPadButtonDigitalBinding
{
public:
    KyPadButtonRemapDigitalBinding(uint32_t button, uint32_t alternateButton, uint32_t controllerTypeMask)
        : KyPadButtonDigitalBinding(button), m_alternateButton(alternateButton), m_controllerTypeMask(controllerTypeMask)
    {
    }
    uint32_t GetButton(int32_t controllerType) const override;

    const uint32_t m_alternateButton;
    const uint32_t m_controllerTypeMask;
};

// Active when the signed stick axis reaches one half.
class KyPadStickDigitalBinding : public KyDigitalBinding
{
public:
    KyPadStickDigitalBinding(int32_t stick, int32_t axis, int32_t sign) : m_stick(stick), m_axis(axis), m_sign(sign) {}
    void Update(float dt, const KyInputDeviceData* data, int32_t controllerType) override;
    bool DescribeForInputType(int32_t inputType, KyInputOrigin* out) const override;
    bool DescribeForDevice(const KyInputDevice* device, KyInputOrigin* out) const override;
    const KyTypeRecord* GetDataTypeRead() const override;

    const int32_t m_stick;
    const int32_t m_axis;
    const int32_t m_sign;
};

// A Steam Input digital action; remembers the action's two origins from the last update.
class KySteamControllerDigitalBinding : public KyDigitalBinding
{
public:
    explicit KySteamControllerDigitalBinding(uint32_t actionHash) : m_actionHash(actionHash) {}
    void Update(float dt, const KyInputDeviceData* data, int32_t controllerType) override;
    bool DescribeForInputType(int32_t inputType, KyInputOrigin* out) const override;
    bool DescribeForDevice(const KyInputDevice* device, KyInputOrigin* out) const override;
    const KyTypeRecord* GetDataTypeRead() const override;
    bool DescribeNthForInputType(int32_t inputType, uint32_t n, KyInputOrigin* out) const override;
    bool DescribeNthForDevice(const KyInputDevice* device, uint32_t n, KyInputOrigin* out) const override;

    uint32_t m_actionHash;
    KyInputOrigin m_origins[2];
};
