// The dictionary in memory, and the two ways to fill it.
#pragma once

#include <span>
#include <string_view>

#include "foundation/memory/byte_buffer.h"
#include "foundation/memory/containers.h"
#include "foundation/vr.h"
#include "quexon/dictionary.h"
#include "quexon/status.h"

namespace quexon {

struct DictionaryEntry {
  uint32_t tag;  ///< A private tag has the block byte zero.
  Vr vr;
  uint16_t vmLow;
  uint16_t vmHigh;
  const char* name;
  const char* creator;  ///< Null for a standard attribute.
};

/// Makes these entries the dictionary until the teardown; of two with one key, the later counts.
/// Their texts lie in `texts` or belong to the application.
void installDictionary(Vector<DictionaryEntry> entries, ByteBuffer texts);

/// Installs the chains that an application supplies.
void useApplicationDictionary(const DictEntry* const* chains);

/// Reads DICTIONARY_FILE and installs it. QX_ERR_DICTIONARY_FILE (logged) for a file that is
/// missing or damaged, of which the entries before the damage are installed.
QXStatus QXI_LoadDictionary();

}  // namespace quexon
