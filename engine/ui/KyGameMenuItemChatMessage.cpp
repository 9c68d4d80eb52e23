/*
 * Builds one chat entry from two labels that start at the same left edge: the coloured sender
 * prefix, and the message, indented with spaces so that its first line begins after the prefix.
 * SetMessage measures the prefix, wraps the text by measuring the growing string after each
 * character, and takes the item's height from the result. Destroy clears the label pointers, after
 * which SetMessage and SetMessageGrey return without effect.
 */
#include "engine/ui/KyGameMenuItemChatMessage.h"

#include <cmath>
#include <string>

#include "engine/core/KyStringUtils.h"
#include "engine/ui/KyMenuItemFactory.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuUtils.h"

KY_DEFINE_TYPE_RECORD(KyGameMenuItemChatMessage, KyMenuItemListBoxItem::GetStaticType())

namespace
{
// Bytes of the UTF-8 character that starts with the lead byte (a stray
// continuation byte counts as one), never past the terminator.
size_t KyChatCharacterBytes(const char* text)
{
    const uint8_t lead = uint8_t(text[0]);
    const size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    size_t bytes = 1;
    // A sequence cut short by the terminator yields the bytes present: 0xE2 followed directly by
    // the terminator gives 1, not 3.
    while (bytes < want && text[bytes] != '\0')
        ++bytes;
    return bytes;
}
}  // namespace

KyGameMenuItemChatMessage::KyGameMenuItemChatMessage()
{
    KyMenuItemLabel* labels[2] = {};
    for (KyMenuItemLabel*& label : labels)
    {
        label = KyMenuItemFactory::CreateLabel(0, 0.0f, 0.0f, false);
        label->SetAlignment(1);
        label->SetScale(kLabelScale, kLabelScale);
    }
    m_prefixLabel = labels[0];
    m_messageLabel = labels[1];
    AddChild(m_prefixLabel, 0);
    AddChild(m_messageLabel, 0);
}

KyGameMenuItemChatMessage::~KyGameMenuItemChatMessage() = default;

void KyGameMenuItemChatMessage::Render(KyRenderer* renderer, KyRenderContext* context)
{
    if (m_hidden)
        return;
    KyMenuItemListBoxItem::Render(renderer, context);
}

void KyGameMenuItemChatMessage::Destroy()
{
    KyMenuItemListBoxItem::Destroy();
    m_prefixLabel = nullptr;
    m_messageLabel = nullptr;
}

void KyGameMenuItemChatMessage::SetMessage(float width, const char* name, uint32_t colour, const char* tag,
                                           const char* text)
{
    if (m_prefixLabel == nullptr || m_messageLabel == nullptr)
        return;
    // Ends at the number of characters in the text plus three, for the space, the prefix and the
    // finished message.
    m_measureCount = 0;
    // The name "Bob" with the tag "[X]" gives "Bob [X]: "; a null name and tag leave just ": ".
    std::string prefix = name != nullptr ? name : "";
    if (tag != nullptr)
    {
        prefix += ' ';
        prefix += tag;
    }
    prefix += ": ";
    // Names and tags come from other players: no button glyphs in them.
    KyStringUtils::SanitizeGlyphMarkup(prefix.data());
    m_prefix = prefix.c_str();
    m_prefixLabel->SetText(m_prefix.CStr());

    KyColorTransform prefixColour = m_prefixLabel->GetColorTransform();
    for (int32_t i = 0; i < 4; ++i)
    {
        // The first channel sits in the top byte: 0xFF800040 gives about 1.0, 0.5, 0.0 and 0.25.
        prefixColour.m_multiply[i] = float((colour >> (24 - 8 * i)) & 0xFFu) / 255.0f;
        prefixColour.m_add[i] = 0.0f;
    }
    m_prefixLabel->SetColorTransform(prefixColour);
    m_prefixLabel->SetPosition(-0.5f * width, 0.0f);
    m_messageLabel->SetPosition(-0.5f * width, 0.0f);

    struct Size
    {
        float m_width = 0.0f;
        float m_height = 0.0f;
    };
    const auto measure = [&](KyMenuItemLabel* label, const std::string& s, Size& out) {
        ++m_measureCount;
        const Math::KyVector3& scale = label->GetWorldScale();
        return KyMenuUtils::MeasureText(0, s.c_str(), uint32_t(s.size()), scale.x, scale.y, out.m_width,
                                        out.m_height);
    };
    Size space;
    measure(m_prefixLabel, " ", space);
    Size prefixSize;
    float prefixWidth = kUnmeasuredPrefixWidth;
    float prefixHeight = space.m_height;
    if (measure(m_prefixLabel, prefix, prefixSize))
    {
        prefixWidth = prefixSize.m_width;
        prefixHeight = prefixSize.m_height;
    }

    // The indent spaces put the message's first line after the prefix; a font
    // without a measurable space gives no indent.
    std::string working;
    // Rounding up keeps the message clear of the prefix: a prefix 45 wide and a space 10 wide give
    // 5 spaces, 50 wide.
    if (space.m_width > 0.0f)
        working.assign(size_t(std::ceil(prefixWidth / space.m_width)), ' ');

    size_t rememberedSpace = std::string::npos;
    int32_t rememberedLine = -1;
    int32_t line = 0;
    const char* c = text != nullptr ? text : "";
    Size bounds;
    while (*c != '\0')
    {
        const size_t bytes = KyChatCharacterBytes(c);
        if (*c == ' ')
        {
            rememberedSpace = working.size();
            rememberedLine = line;
        }
        const size_t at = working.size();
        // Whole characters are appended, so a line break never lands inside a multi-byte sequence.
        working.append(c, bytes);
        if (measure(m_messageLabel, working, bounds) && bounds.m_width > width)
        {
            // A remembered space serves only the line it was found on, since an earlier one lies
            // before the last break. With characters 10 wide, a width of 100 and 4 indent spaces,
            // "hello you" reaches 110 at the "y", so the space at index 9 becomes the break and
            // "you" starts the next line. The indent spaces are not remembered, so a first word
            // that does not fit is split instead.
            if (rememberedSpace != std::string::npos && rememberedLine == line)
            {
                working[rememberedSpace] = '\n';
            }
            else if (at > 0 && working[at - 1] != '\n')
            {
                // A break inside a word: the character starts the new line.
                working.insert(at, 1, '\n');
            }
            else
            {
                // Alone on its line it cannot fit any better.
                c += bytes;
                continue;
            }
            ++line;
        }
        c += bytes;
    }

    Size message;
    measure(m_messageLabel, working, message);
    const float messageHeight = message.m_height;
    // Half the height difference moves the prefix from the middle of the block towards its first
    // line: heights of 20 and 60 give -20, and a message as high as the prefix gives 0.
    m_prefixLabel->SetPosition(-0.5f * width, (prefixHeight - messageHeight) * 0.5f);

    std::string shown = m_message.CStr();
    shown += working;
    KyStringUtils::SanitizeGlyphMarkup(shown.data());
    m_message = shown.c_str();
    m_messageLabel->SetText(m_message.CStr());
    SetWidth(width);
    SetHeight(messageHeight);
}

void KyGameMenuItemChatMessage::SetMessageGrey(float level)
{
    if (m_messageLabel == nullptr)
        return;
    KyColorTransform colour = m_messageLabel->GetColorTransform();
    colour.m_multiply[0] = level;
    colour.m_multiply[1] = level;
    colour.m_multiply[2] = level;
    colour.m_multiply[3] = 1.0f;
    m_messageLabel->SetColorTransform(colour);
}
