#pragma once
// The columns the engine's record bases add to every table of their
// records, after the record's own fields: "BG_allItems" (the entries of an
// editable list, as wrapped records) and "BG_description" (kept
// for the layout, left NULL). Neither is a reflected field, so the JSON
// mapping never sees them.
#include "PhoneClient/Modules/Chat/M/Store/BGValueCodec.h"

namespace chat::store {

// Declares both columns on their base classes. Idempotent; opening a store
// calls it.
void bgDeclareRecordBaseColumns();

// The list-entries column. An entry is read back as the record class its
// wrapper names; when that name is not registered, as `fallback` (nullptr:
// the entry is dropped). Only objects that can be list entries are kept.
BGExtraColumn bgListEntriesColumn(const ClassInfo* fallback);

}  // namespace chat::store
