#pragma once

class KyEntityTemplate;

// The character templates shipped with the game ("design\character\<name>.xml",
// one template a file), read through the resource manager on first use and
// kept until Clear; as a template is read, the memory of the first entities
// of its kind is made ready (their components' blocks kept). The character manager falls back on them when its library
// has no template of a name. Game thread only.
namespace KyCharacterTemplates
{
// The template of that name, or null: for a name that is not a plain template
// name (letters, digits and '_' only, at most 48 characters), without a
// resource manager, or when the file is missing or holds no entity.
KyEntityTemplate* Find(const char* name);
void Clear();
}  // namespace KyCharacterTemplates
