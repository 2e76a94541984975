#pragma once

// The common face of the update item kinds: each reads its section of the update description
// and performs its items.

#include <string>

#include "xml/document.h"

namespace items {

class DownloadBase {
 public:
  virtual ~DownloadBase() = default;

  // The element name of the kind's section below the document element.
  [[nodiscard]] virtual const char* GetSectionName() const = 0;
  // Reads the items below `element`. `context` is what the enclosing elements give the items
  // (a folder, a phase, a key path): empty for the section itself. False when reading had to
  // stop; the items read before that stay.
  virtual bool ReadNode(const xml::Node& element, const std::string& context) = 0;
  // Performs the items: those of the phase named by `context` for the phase-bound kinds, all
  // of them (with an empty context) for the others.
  virtual bool Apply(const std::string& context) = 0;
};

}  // namespace items
