// The items of the file-transfer window's two lists.
#include <cstring>

#include "base/common_text.h"
#include "transfer/ftu_client.h"

namespace {

// An index of -1 marks a row without a table slot, such as a folder; FTU_ItemEntry answers null
// for it.
void SetItem(FtuListItem& item, const FileListEntry& entry, int32_t index, int32_t enabled, int32_t checked) {
  FTU_ListItemText(&entry, item.text, sizeof item.text);
  StrCopyBounded(item.name, entry.name, sizeof item.name);
  item.entry = index;
  item.enabled = enabled;
  item.checked = checked;
}

// An empty name marks a free slot, so those are skipped. The comparison is case-sensitive.
int FindLocal(const char* name) {
  for (int i = 0; i < FTU_LIST_ENTRIES; ++i)
    if (FtuCl.local[i].name[0] && std::strcmp(FtuCl.local[i].name, name) == 0) return i;
  return -1;
}

int FreeLocal() {
  for (int i = 0; i < FTU_LIST_ENTRIES; ++i)
    if (!FtuCl.local[i].name[0]) return i;
  return -1;
}

}  // namespace

// Makes the rows in two passes: the directory walk writes the disabled rows at once and merges
// plain files into FtuCl.local, then the table's files follow in slot order. The result is the
// number of rows written, at most maxItems.
int FTU_BuildLocalItems(FtuListItem* items, int maxItems) {
  int count = 0;
  DirSearch search{};
  if (!DIR_FindFirst(&search, FtuCl.localDir, 0)) {
    if (maxItems > 0) {
      items[0] = FtuListItem{};
      StrCopyBounded(items[0].text, "ERROR", sizeof items[0].text);
      items[0].name[0] = 0;
      items[0].entry = -1;
    }
    return maxItems > 0 ? 1 : 0;
  }
  char folder[256];
  FTU_LocalFolder(folder, sizeof folder);
  bool upListed = false;
  while (DIR_FindNext(&search)) {
    const char* name = search.name;
    if (std::strcmp(name, ".") == 0) continue;
    FileListEntry found{};
    StrCopyBounded(found.name, name, sizeof found.name);
    StrCopyBounded(found.path, folder, sizeof found.path);
    found.size = search.size;
    found.flags = search.attributes & DIR_ATTR_DIRECTORY ? 1 : 0;
    const int32_t date[6] = {search.year, search.month, search.day, search.hour, search.minute, search.second};
    std::memcpy(found.date, date, sizeof date);
    const bool up = std::strcmp(name, "..") == 0;
    // Hidden and system files take this branch too: they are shown disabled and never enter the
    // table, so they cannot be selected.
    if (up || (found.flags & 1) || (search.attributes & (DIR_ATTR_HIDDEN | DIR_ATTR_SYSTEM))) {
      if (up) upListed = true;
      found.flags |= up ? 1 : 0;
      if (count < maxItems) SetItem(items[count++], found, -1, 0, 0);
      continue;
    }
    // A plain file met before any ".." row brings in a made-up parent row, with size and date left
    // at zero.
    if (!upListed && count < maxItems) {
      FileListEntry parent{};
      StrCopyBounded(parent.name, "..", sizeof parent.name);
      parent.flags = 1;
      SetItem(items[count++], parent, -1, 0, 0);
      upListed = true;
    }
    int index = FindLocal(name);
    if (index < 0) {
      index = FreeLocal();
      // With a full table a new file is left out, but the walk goes on because files already in
      // the table still need their new size and date.
      if (index < 0) continue;
      FtuCl.local[index] = found;
      FtuCl.local[index].selected = 0;
    } else {
      // The whole entry is overwritten next, so the user's selection is saved first and survives a
      // refresh.
      const int32_t selected = FtuCl.local[index].selected;
      FtuCl.local[index] = found;
      FtuCl.local[index].selected = selected;
    }
  }
  DIR_FindClose(&search);
  for (int i = 0; i < FTU_LIST_ENTRIES && count < maxItems; ++i) {
    const FileListEntry& e = FtuCl.local[i];
    if (!e.name[0] || (e.flags & (1 | 0x40))) continue;
    SetItem(items[count++], e, i, 1, e.selected ? 1 : 0);
  }
  return count;
}

int FTU_BuildRemoteItems(FtuListItem* items, int maxItems) {
  int count = 0;
  for (int i = 0; i < FTU_LIST_ENTRIES && count < maxItems; ++i) {
    FileListEntry& e = FtuCl.remote[i];
    if (!e.name[0]) continue;
    const bool up = std::strcmp(e.name, "..") == 0;
    // The flag is forced by name, so the parent row is not offered as a file even if the entry
    // came without it.
    if (up) e.flags |= 1;
    const bool file = !(e.flags & (1 | 0x40));
    // Unlike the local list, each rebuild drops the selection, which matches the unchecked state
    // passed below.
    if (file) e.selected = 0;
    SetItem(items[count++], e, i, file ? 1 : 0, 0);
  }
  return count;
}

// Returns a pointer into the live table, not a copy. A slot emptied since the row was built also
// gives null.
FileListEntry* FTU_ItemEntry(int remote, const FtuListItem& item) {
  if (item.entry < 0 || item.entry >= FTU_LIST_ENTRIES) return nullptr;
  FileListEntry* list = remote ? FtuCl.remote : FtuCl.local;
  return list[item.entry].name[0] ? &list[item.entry] : nullptr;
}
