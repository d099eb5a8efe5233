/*
 * Holds a PDO mapping as a working list and derives both display grids from it. Open unpacks the
 * words, fills the objects grid from the enumerator and then the mapping grid; Pack reverses the
 * unpacking. FillMapGrid first runs Check, which looks each used entry up in the objects grid and
 * sets its flags, and InfoText and FrameColour only read those flags. The objects grid must
 * therefore be filled before the mapping grid, and a changed list needs FillMapGrid before its
 * flags are valid. The number of entries stays fixed while editing; index 0 marks an unused one.
 */
#include "appeditors/pdo_map_model.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "canopen/PdoMapEnumerator.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "project/project_editing.h"
#include "base/translation.h"

namespace {

// The format must take an unsigned long. FindObjectRow compares the resulting texts, so grid cells
// and searches have to use the same formats.
std::string Hex(const char* format, unsigned long v) {
  char t[24];
  std::snprintf(t, sizeof t, format, v);
  return t;
}

struct FillContext {
  PdoMapModel* model;
  int32_t row;
};

// Enumerator callback that appends one row per object. The context carries the next free row,
// starting at 1 below the headings; objects beyond row 512 are dropped.
void AddObjectRow(const PdoMapObjectInfo* info, void* context) {
  auto* c = static_cast<FillContext*>(context);
  if (c->row > PDOMAP_MAX_OBJECTS) return;
  StringGrid& g = c->model->objects;
  int32_t r = c->row++;
  g.SetRowCount(r + 1);
  g.SetCell(0, r, std::to_string(r));
  g.SetCell(1, r, Hex("0x%04lX", info->index));
  g.SetCell(2, r, Hex("0x%02lX", info->subindex));
  g.SetCell(3, r, std::to_string(info->lengthBits));
  std::string name = info->name;
  // With aliases shown, a variable connected to the object replaces the dictionary name and is
  // marked with "(*)".
  if (c->model->showAliases)
    if (const EEP_VarDef* v = FindVariableByObject(info->index, info->subindex)) {
      char n[MAX_VAR_NAME_LENGTH + 1];
      StrCopyBounded(n, v->Name, sizeof n);
      name = std::string(n) + " (*)";
    }
  g.SetCell(4, r, name);
}

void Headings(StringGrid& g) {
  static const char* const kHeads[5] = {"Nr", "Index", "Subidx", "Len", "Info / Name"};
  for (int c = 0; c < 5; ++c) g.SetCell(c, 0, kHeads[c]);
}

// Objects-grid row of (index, subindex) by their texts; *indexFound tells
// whether the index alone was there.
int32_t FindObjectRow(const StringGrid& g, uint16_t index, uint8_t sub, bool* indexFound) {
  const std::string i = Hex("0x%04lX", index), s = Hex("0x%02lX", sub);
  *indexFound = false;
  for (int32_t r = 1; r < g.RowCount(); ++r) {
    // The search goes on after a matching index, because each subindex has its own row.
    if (g.Cell(1, r) != i) continue;
    *indexFound = true;
    if (g.Cell(2, r) == s) return r;
  }
  return -1;
}

}  // namespace

uint32_t PdoMap_ParseHex(const char* text) {
  const char* p = text;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  uint32_t v = 0;
  // Eight digits fill 32 bits exactly, so the value cannot overflow. "0x1A" gives 1, then 1 * 16 +
  // 10 = 26.
  for (int n = 0; n < 8 && std::isxdigit(uint8_t(*p)); ++n, ++p)
    v = v * 16 + uint32_t(std::isdigit(uint8_t(*p)) ? *p - '0' : std::toupper(uint8_t(*p)) - 'A' + 10);
  return v;
}

void PdoMapModel::Open(const uint32_t* entries, int32_t n) {
  count = n < 0 ? 0 : n > PDOMAP_MAX_ITEMS ? PDOMAP_MAX_ITEMS : n;
  for (int i = 0; i < PDOMAP_MAX_ITEMS; ++i) {
    // Entries past count, and all of them for a null pointer, become 0 and thus unused.
    uint32_t w = i < count && entries ? entries[i] : 0;
    // 0x40030020 unpacks to index 0x4003, subindex 0x00 and length 0x20, which is 32 bits.
    items[i] = PdoMapItem{uint16_t(w >> 16), uint8_t(w >> 8), uint8_t(w), 0};
  }
  FillObjectsGrid();
  FillMapGrid();
}

void PdoMapModel::Pack(uint32_t* entries) const {
  for (int i = 0; i < count; ++i)
    entries[i] = uint32_t(items[i].index) << 16 | uint32_t(items[i].subindex) << 8 | items[i].length;
}

void PdoMapModel::FillObjectsGrid() {
  objects.SetSize(1, 5);
  Headings(objects);
  FillContext c{this, 1};
  PdoMapEnumerator_Enumerate(PDOMAP_MAPPABLE, AddObjectRow, &c);
  objects.MarkAllClean();
}

// Rebuilds the flags of all entries from scratch. Unused entries are not looked up and add nothing
// to the total length.
void PdoMapModel::Check() {
  int32_t total = 0;
  bool over = false;
  for (int i = 0; i < count; ++i) {
    PdoMapItem& e = items[i];
    e.flags = 0;
    if (e.index != 0) {
      bool indexFound;
      int32_t r = FindObjectRow(objects, e.index, e.subindex, &indexFound);
      if (r < 0) {
        e.flags |= indexFound ? PDOMAP_NO_SUBINDEX : PDOMAP_NOT_IN_OD;
      } else {
        int32_t len = std::atoi(objects.Cell(3, r).c_str());
        // The size rules test the dictionary's length, not the entry's: 8, 16, 24 and 32 bits
        // pass. A differing entry length is flagged separately.
        if (len % 8 != 0 || len < 8 || len > 32) e.flags |= PDOMAP_ILLEGAL_SIZE;
        if (len != e.length) e.flags |= PDOMAP_SUSPICIOUS_SIZE;
      }
      total += e.length;
    }
    // The entry that crosses 64 bits and those after it are flagged: with 32 + 32 + 8 the third
    // one is, as the sum reaches 72.
    if (total > 64) over = true;
    if (over) e.flags |= PDOMAP_TOO_LONG;
  }
}

void PdoMapModel::FillMapGrid() {
  Check();
  map.SetSize(count + 1, 5);
  Headings(map);
  for (int i = 0; i < count; ++i) {
    const PdoMapItem& e = items[i];
    int32_t r = i + 1;
    map.SetCell(0, r, std::to_string(r));
    if (e.index == 0) {
      for (int c = 1; c < 5; ++c) map.SetCell(c, r, "");
      continue;
    }
    map.SetCell(1, r, Hex("0x%04lX", e.index));
    map.SetCell(2, r, Hex("0x%02lX", e.subindex));
    map.SetCell(3, r, std::to_string(e.length));
    bool indexFound;
    int32_t o = FindObjectRow(objects, e.index, e.subindex, &indexFound);
    map.SetCell(4, r, o > 0 && !objects.Cell(4, o).empty() ? objects.Cell(4, o) : "?");
  }
  map.MarkAllClean();
}

std::string PdoMapModel::InfoText(int32_t row) const {
  if (row < 1 || row > count) return "";
  const PdoMapItem& e = items[row - 1];
  std::string s;
  auto add = [&s](const std::string& t) { s += (s.empty() ? "" : ",  ") + t; };
  char t[120];
  if (e.flags & PDOMAP_NOT_IN_OD) {
    std::snprintf(t, sizeof t, TranslateText(0, "Object index 0x%04X not found in OD"), e.index);
    add(t);
  }
  if (e.flags & PDOMAP_NO_SUBINDEX) {
    std::snprintf(t, sizeof t, TranslateText(0, "Missing subindex 0x%02X in obj 0x%04X"), e.subindex, e.index);
    add(t);
  }
  // An illegal size hides the suspicious one, so at most one size message appears.
  if (e.flags & PDOMAP_ILLEGAL_SIZE) add(TranslateText(0, "Illegal mapping size"));
  else if (e.flags & PDOMAP_SUSPICIOUS_SIZE) add(TranslateText(0, "Suspicious mapping size"));
  if (e.flags & PDOMAP_TOO_LONG) add(TranslateText(0, "Max PDO data size exceeded"));
  return s;
}

// The tests run in order of priority: an overlong PDO colours the whole row, then the cells at
// fault get their own colour, and the number and name cells of a flagged row turn grey.
int32_t PdoMapModel::FrameColour(int32_t col, int32_t row) const {
  if (row < 1 || row > count) return -1;
  uint16_t f = items[row - 1].flags;
  if (!f) return -1;
  if (f & PDOMAP_TOO_LONG) return 0xFF0000;
  if (col == 1 && (f & PDOMAP_NOT_IN_OD)) return 0xFFBFBF;
  if ((col == 1 || col == 2) && (f & PDOMAP_NO_SUBINDEX)) return 0xFF00BF;
  if (col >= 1 && col <= 3 && (f & (PDOMAP_ILLEGAL_SIZE | PDOMAP_SUSPICIOUS_SIZE))) return 0xFFFF00;
  if (col == 0 || col == 4) return 0xCFCFCF;
  return -1;
}

// Reads the object back from its grid texts. The new entry is unchecked until the next
// FillMapGrid.
int32_t PdoMapModel::AddItem(int32_t objectRow) {
  if (objectRow < 1 || objectRow >= objects.RowCount()) return 0;
  int free = -1;
  for (int i = 0; i < count && free < 0; ++i)
    if (items[i].index == 0) free = i;
  if (free < 0) return 0;
  items[free].index = uint16_t(PdoMap_ParseHex(objects.Cell(1, objectRow).c_str()));
  items[free].subindex = uint8_t(PdoMap_ParseHex(objects.Cell(2, objectRow).c_str()));
  items[free].length = uint8_t(std::atoi(objects.Cell(3, objectRow).c_str()));
  return free + 1;
}

bool PdoMapModel::WantsAlias(uint16_t index, uint8_t subindex) const {
  return createAliases && !FindVariableByObject(index, subindex);
}

void PdoMapModel::RemoveItem(int32_t row) {
  if (row < 1 || row > count) return;
  for (int i = row - 1; i < count - 1; ++i) items[i] = items[i + 1];
  // The list keeps its length; the gap closes and an unused entry appears at the end.
  items[count - 1] = PdoMapItem{};
  FillMapGrid();
}

int32_t PdoMapModel::MoveUp(int32_t row) {
  if (row < 2 || row > count || row > PDOMAP_MAX_ITEMS) return 0;
  std::swap(items[row - 1], items[row - 2]);
  FillMapGrid();
  return row - 1;
}

int32_t PdoMapModel::MoveDown(int32_t row) {
  if (row < 1 || row > count - 1) return 0;
  std::swap(items[row - 1], items[row]);
  FillMapGrid();
  return row + 1;
}

// An existing variable of that name is reset completely before it is connected, so none of its
// former settings survive.
int32_t PdoMap_CreateAlias(const char* name, uint16_t index, uint8_t subindex) {
  int32_t slot = FindVariableSlot(name);
  if (slot < 0) slot = FindVariableSlot(nullptr);
  if (slot < 0) return PDOMAP_ALIAS_NO_SLOT;
  EEP_VarDef& v = APPL_VarDefs()[slot];
  v = EEP_VarDef{};
  StrCopyBounded(v.Name, name, sizeof v.Name);
  // Indexes 0x4001 to 0x4009 give their low digit as data type, so 0x4003 gives 3; others get 0.
  v.SDO_Data_Type = uint8_t(index >= 0x4001 && index <= 0x4009 ? index & 0x0F : 0);
  v.AccessRights = 1;
  v.CommChannel = 255;
  v.DAQ_Channel = -1;
  v.CopIndex = index;
  v.CopSubindex = subindex;
  v.DefaultValue = 0.0f;
  // The name table changed, so its index is rebuilt.
  APPL_BuildVarNameIndex();
  return slot;
}
