/*
 * Prints a component's XML element to text on reading and parses that text again on writing, so
 * attributes and children that no code here understands survive the round trip.
 */
#include "engine/entity/KyPlaceholderComponent.h"

#include <tinyxml2.h>

namespace
{
// Returned by reference when no element was read, so it must outlive the call.
const std::string kNoXml;
}

bool KyPlaceholderComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    if (!KyComponentBase::ReadXml(element))
        return false;
    tinyxml2::XMLPrinter printer(nullptr, true);
    element->Accept(&printer);
    // CStrSize counts the terminating zero.
    const int size = printer.CStrSize();
    // For the text <a/> the printer reports 5, and 4 characters are kept.
    m_xml = std::make_shared<const std::string>(printer.CStr(), size > 0 ? static_cast<size_t>(size - 1) : 0u);
    return true;
}

bool KyPlaceholderComponent::WriteXml(tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return false;
    tinyxml2::XMLDocument* document = element->GetDocument();
    tinyxml2::XMLElement* child = nullptr;
    if (m_xml && !m_xml->empty())
    {
        tinyxml2::XMLDocument kept;
        if (kept.Parse(m_xml->c_str(), m_xml->size()) == tinyxml2::XML_SUCCESS && kept.RootElement() != nullptr)
        {
            // A node belongs to its document, and the parsed one ends with this block, so the
            // element is cloned into the target document.
            tinyxml2::XMLNode* copy = kept.RootElement()->DeepClone(document);
            child = copy != nullptr ? copy->ToElement() : nullptr;
        }
    }
    // Reached when there is no kept text, or when it could not be parsed or cloned.
    if (child == nullptr)
        child = document->NewElement(GetTypeName());
    element->InsertEndChild(child);
    // The serial written is the component's current one (none for 0).
    if (GetSerial() == 0)
        child->DeleteAttribute("serial");
    KyComponentBase::WriteXml(child);
    return true;
}

const std::string& KyPlaceholderComponent::GetXmlText() const { return m_xml ? *m_xml : kNoXml; }
