// The program's string table: its fixed messages, compiled into the binary.
#pragma once

enum StringId {
  IDS_USAGE = 1,
  IDS_NO_DOM = 2,
  IDS_NOTHING_GENERATED = 3,
};

// The text of `id`; empty for an id the table does not hold.
const char* StringTableEntry(int id);
