#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/ui/KyMenuItemListBoxItem.h"

class KyMenuItemLabel;

// One line of the text chat as a list-box row: the sender's prefix ("name
// tag: ") in the sender's colour, then the message word-wrapped to the row's
// width, its first line continuing after the prefix. The chat log sets a new
// row up once and greys older rows.
class KyGameMenuItemChatMessage : public KyMenuItemListBoxItem
{
public:
    static constexpr float kLabelScale = 0.55f;
    // A prefix the font cannot measure counts this wide.
    static constexpr float kUnmeasuredPrefixWidth = 100.0f;

    KyGameMenuItemChatMessage();
    ~KyGameMenuItemChatMessage() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void Destroy() override;

    // colour is 0xRRGGBBAA; tag may be null.
    void SetMessage(float width, const char* name, uint32_t colour, const char* tag, const char* text);
    // The message's colour multiply becomes (level, level, level, 1).
    void SetMessageGrey(float level);
    void SetHidden(bool hidden) { m_hidden = hidden; }
    bool IsHidden() const { return m_hidden; }

    const char* GetPrefixText() const { return m_prefix.CStr(); }
    const char* GetMessageText() const { return m_message.CStr(); }
    KyMenuItemLabel* GetPrefixLabel() const { return m_prefixLabel; }
    KyMenuItemLabel* GetMessageLabel() const { return m_messageLabel; }
    // Font measurements the last SetMessage took.
    uint32_t GetMeasureCount() const { return m_measureCount; }

private:
    KyMenuItemLabel* m_messageLabel = nullptr;
    KyMenuItemLabel* m_prefixLabel = nullptr;
    KyStringFixed<0> m_prefix;
    KyStringFixed<0> m_message;
    bool m_hidden = false;
    uint32_t m_measureCount = 0;
};
