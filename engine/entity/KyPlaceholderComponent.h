#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/core/KyTypeRecord.h"

// Stands in for a component class whose subsystem is not built yet: it is
// created and cloned under its type name like any component, reads the base
// attributes ("name", "serial", "priority") and keeps the text of its XML
// element, which it writes back, so that an entity written out loses nothing.
// It has no behaviour of its own.
//
// Each placeholder class is declared with KY_PLACEHOLDER_COMPONENT under the
// class name its subsystem gives it, in a file of that subsystem's folder, and
// defined with KY_DEFINE_PLACEHOLDER_COMPONENT. The subsystem replaces the two
// lines with its real class, keeping the static Create and Clone functions that
// the game's registration names.
class KyPlaceholderComponent : public KyComponentBase
{
public:
    explicit KyPlaceholderComponent(int32_t priority) : KyComponentBase(priority) {}

    // Placeholders are no class of the type system: each answers its own
    // record, whose parent is KyComponentBase's, so asking for this one is an error.
    static const KyTypeRecord* GetStaticType() = delete;

    // The base attributes, then the whole element kept as text; false only
    // without an element.
    bool ReadXml(const tinyxml2::XMLElement* element) override;
    // Adds the element as read (or an empty one named by the type name when
    // none was read) to the given element, with the current "serial". True.
    bool WriteXml(tinyxml2::XMLElement* element) override;

    // The element as read, as compact XML text; empty when none was read.
    const std::string& GetXmlText() const;

    // The clone function of placeholder class T: the shared clone steps, then
    // the kept XML, which the copy shares with the source.
    template <class T>
    static KyComponentBase* CloneAs(const KyComponentBase* source)
    {
        KyComponentBase* copy = KyComponentFactory::CloneBase(source, T::GetStaticType(), T::kTypeName);
        if (copy != nullptr)
        {
            const KyPlaceholderComponent* from = static_cast<const T*>(source);
            static_cast<KyPlaceholderComponent*>(static_cast<T*>(copy))->m_xml = from->m_xml;
        }
        return copy;
    }

private:
    // Never changed once read, so clones on any thread may share it.
    std::shared_ptr<const std::string> m_xml;
};

// Declares placeholder class ClassName, derived from BaseName (which takes the
// priority), registered under TypeName and constructed with Priority.
#define KY_PLACEHOLDER_COMPONENT(ClassName, BaseName, TypeName, Priority)                                         \
    class ClassName : public BaseName                                                                            \
    {                                                                                                            \
    public:                                                                                                      \
        static constexpr const char* kTypeName = TypeName;                                                       \
        explicit ClassName(int32_t priority = Priority) : BaseName(priority) {}                                  \
        static const KyTypeRecord* GetStaticType();                                                              \
        const KyTypeRecord* GetType() const override;                                                            \
        const char* GetTypeName() const override { return kTypeName; }                                           \
        static KyComponentBase* Create();                                                                        \
        static KyComponentBase* Clone(const KyComponentBase* source);                                            \
    }

// Defines the type record (its parent the record of ParentClass: KyComponentBase
// unless the class derives from another component class), Create and Clone.
#define KY_DEFINE_PLACEHOLDER_COMPONENT(ClassName, ParentClass)                                                    \
    KY_DEFINE_TYPE_RECORD(ClassName, ParentClass::GetStaticType())                                                \
    KyComponentBase* ClassName::Create() { return new (std::nothrow) ClassName(); }                              \
    KyComponentBase* ClassName::Clone(const KyComponentBase* source)                                             \
    {                                                                                                            \
        return KyPlaceholderComponent::CloneAs<ClassName>(source);                                               \
    }
