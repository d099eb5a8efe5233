// The PDO mapping editor without its widgets: the working list of one PDO
// channel's mapping, the grid of mappable objects, the check flags of each
// entry, the info line, the frame colours and the list edits; alias variables.
#pragma once
#include <cstdint>
#include <string>

#include "toolbase/string_grid.h"

constexpr int PDOMAP_MAX_ITEMS = 32;
constexpr int PDOMAP_MAX_OBJECTS = 512;

enum : uint16_t {
  PDOMAP_NOT_IN_OD = 0x01,
  PDOMAP_NO_SUBINDEX = 0x02,
  PDOMAP_ILLEGAL_SIZE = 0x04,
  PDOMAP_SUSPICIOUS_SIZE = 0x08,
  PDOMAP_TOO_LONG = 0x10,
};

struct PdoMapItem {
  uint16_t index;
  uint8_t subindex;
  uint8_t length;  // bits
  uint16_t flags;
};
static_assert(sizeof(PdoMapItem) == 6, "a working-list entry holds 6 bytes");

class PdoMapModel {
 public:
  // Unpacks count (at most 32) exchange words, fills both grids.
  void Open(const uint32_t* entries, int32_t count);
  // Packs the first count entries back.
  void Pack(uint32_t* entries) const;
  void FillObjectsGrid();
  void Check();
  // Checks, then fills the mapping grid.
  void FillMapGrid();
  // The info line of mapping row r (entry r-1).
  std::string InfoText(int32_t row) const;
  // RGB of the frame of a mapping-grid cell, -1 for none.
  int32_t FrameColour(int32_t col, int32_t row) const;
  // Puts the object of objects row (1..) into the first unused entry; returns
  // its mapping row, or 0 when nothing changed.
  int32_t AddItem(int32_t objectRow);
  // Whether adding the object should ask for an alias name.
  bool WantsAlias(uint16_t index, uint8_t subindex) const;
  void RemoveItem(int32_t row);
  // Returns the row to select (0: nothing moved).
  int32_t MoveUp(int32_t row);
  int32_t MoveDown(int32_t row);

  int32_t count = 0;
  PdoMapItem items[PDOMAP_MAX_ITEMS] = {};
  bool showAliases = false;
  bool createAliases = false;
  StringGrid objects, map;
};

// Parses hexadecimal text: an optional "0x", at most 8 digits, ended by any
// other character.
uint32_t PdoMap_ParseHex(const char* text);

enum { PDOMAP_ALIAS_NO_SLOT = -1 };
// Reuses the variable called name or takes the first free one and connects it
// to the object; its slot, or PDOMAP_ALIAS_NO_SLOT when none is free (nothing
// is created).
int32_t PdoMap_CreateAlias(const char* name, uint16_t index, uint8_t subindex);
