#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/KyStringFixed.h"

class KyComponentBase;
class KyEntity;

// A named, ready-made description of one kind of game object, parsed once from
// its template file into a prototype: the entity's name, its auto-sync-position
// flag and fully read components. Populating an entity from the template then
// costs no parsing: the entity takes the name and the flag and a clone of each
// prototype component.
//
// The prototype is never a world entity: it holds no entity table slot, is
// never entered in the search map and never destroyed as an entity. That lets
// CopyData run on the template loader's worker thread, where it touches only
// the template, the XML text, the component factory's (then unchanging) tables,
// the components it creates and the log. PopulateEntity runs on the game thread.
class KyEntityTemplate
{
public:
    explicit KyEntityTemplate(const char* name);
    // Deletes the prototype's components.
    ~KyEntityTemplate();

    KyEntityTemplate(const KyEntityTemplate&) = delete;
    KyEntityTemplate& operator=(const KyEntityTemplate&) = delete;

    // Builds the prototype from a template file's text (size bytes, no
    // terminating zero needed), replacing the one held before. The root element
    // may have any name; its first child "entity" is the entity element.
    // Failures are logged and leave the template without a prototype.
    void CopyData(const char* text, size_t size);

    // Fills a newly constructed, still empty entity: the prototype's name (and
    // the search map when it has one), its auto-sync flag and a clone of every
    // component, in the prototype's order. The components are not initialised.
    // False when there is no prototype, or when a clone fails (the clones made
    // before it stay attached).
    bool PopulateEntity(KyEntity* entity) const;
    // Appends a clone of every prototype component to `out`, attached to no
    // entity, for the caller to delete: clones made and deleted together
    // before play leave their memory (the blocks and lists they took) kept
    // for the first entities of the template made in play. False when there
    // is no prototype or a clone fails (the clones made before it stay in `out`).
    bool CloneComponents(std::vector<KyComponentBase*>& out) const;
    // Clones the components of every template `count` times, all alive at
    // once, then deletes them together: the memory they took stays kept on
    // this thread for that many entities of each template made in play, at
    // once, before any other allocates. Each clone makes its start-up blocks
    // (its states) first, so that those are kept too. Null templates and
    // templates without a prototype are passed over.
    static void ReserveClones(const std::vector<const KyEntityTemplate*>& templates, int32_t count);

    const KyStringFixed<0>& GetName() const { return m_name; }
    bool HasPrototype() const { return m_prototype != nullptr; }
    // The prototype's components in their order (ascending priority); empty
    // without a prototype.
    const std::vector<KyComponentBase*>& GetPrototypeComponents() const;

private:
    struct Prototype;

    KyStringFixed<0> m_name;
    std::unique_ptr<Prototype> m_prototype;
};
