/*
 * Compiles and runs the script language's file and directory members. ScriptFile_Compile pushes
 * the arguments last to first, then emits an opcode and a member byte; ScriptFile_Run reads that
 * byte and picks the helper that pops them. All calls share g_files, whose slots scripts name by
 * integer handles, and ScriptFile_Init must prepare it first. A file slot's ring holds bytes read
 * ahead, so the file can stand further on than the script has read, and write and seek allow for
 * that.
 */
#include "script/script_file.h"

#include <cstring>

#include "base/common_bytes.h"
#include "base/common_path.h"
#include "base/common_text.h"
#include "script/cli_script_compiler.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"

namespace {
// ScriptFile_Compile writes these numbers as the byte after the opcode and ScriptFile_Run switches
// on them; they must match the member table's tokens and fit the 0x7F mask.
enum : uint8_t {
  kOpen = 1, kCreate = 2, kClose = 3, kEof = 4, kRead = 5, kWrite = 6, kSeekLine = 7, kReadLine = 8, kName = 9,
  kSeek = 10, kSize = 11, kDirOpen = 12, kDirRead = 13, kDirClose = 14,
};
constexpr uint32_t kInitialised = 0x52259406;
constexpr int kMaxArgs = 16;
constexpr int kSeekSet = 0, kSeekCur = 1;
constexpr int32_t kLineRoom = 1024 * 4 + 1;  // 1024 characters of up to four UTF-8 bytes

struct DirSlot {
  FileHandle file;
  int32_t inUse;    // a listing was started and not yet closed
  int32_t entries;  // entries read so far
};

// Static storage starts zeroed, so until ScriptFile_Init sets the marker ScriptFile_Slot gives
// null and ScriptFile_CloseAll touches nothing.
struct FileModule {
  uint32_t marker;
  ScriptFileSlot files[SCRIPT_FILE_SLOTS];
  DirSlot dirs[SCRIPT_DIR_SLOTS];
};
FileModule g_files;

bool SlotFree(const ScriptFileSlot& s) { return s.file.magic == FILE_HANDLE_MAGIC && !s.file.open; }

// ---- compiling ----------------------------------------------------------------------------

// The word NAME or NUMBER standing alone as an argument: its class constant.
bool ClassWord(const char* p, int32_t* value) {
  while (*p == ' ' || *p == '\t') ++p;
  int n = 0;
  if (std::strncmp(p, "NAME", 4) == 0) n = 4, *value = int32_t(SCRIPT_FILE_CLASS_NAME);
  else if (std::strncmp(p, "NUMBER", 6) == 0) n = 6, *value = int32_t(SCRIPT_FILE_CLASS_NUMBER);
  else return false;
  // What follows decides: NAMEBUF stops at B and is refused, though *value is already written, so
  // it counts only on true.
  p += n;
  while (*p == ' ' || *p == '\t') ++p;
  return *p == ',' || *p == ')';
}

// A variable's name standing alone as an argument.
bool PlainName(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  if (!((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || *p == '_')) return false;
  while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == '_') ++p;
  while (*p == ' ' || *p == '\t') ++p;
  return *p == ',' || *p == ')';
}

bool StartsWithAmpersand(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return *p == '&';
}

bool YieldsResult(const ScriptKeyword* member) { return member->resultCount > 0; }

// ---- running: helpers ----------------------------------------------------------------------

// A name of a script's file or listing: inside the volumes, no ".." part, no
// drive and no absolute path other than a volume's.
bool ConfinedScriptPath(const char* path, bool allowEmpty) {
  if (!path) return false;
  const char* rest = path;
  const bool rooted = *rest == '/' || *rest == '\\';
  if (*rest == '/') ++rest;
  if (*rest == '\\') ++rest;
  // Nothing is left of an empty name or a lone "/"; DirOpen accepts that, OpenFile does not.
  if (!*rest) return allowEmpty;
  if (rooted && !FILE_FindVolume(path)) return false;
  return IsConfinedName(rest) != 0;
}

void ResetSlot(ScriptFileSlot& s, const char* name, int32_t flags) {
  s.eof = 0;
  s.flags = flags;
  s.writeIndex = s.readIndex = 0;
  s.filePos = s.posCounter = 0;
  s.separatorCount = 0;
  std::memset(s.separators, 0, sizeof s.separators);
  if (flags & SCRIPT_O_TEXT) s.separators[s.separatorCount++] = ' ';
  StrCopyBounded(s.name, name, sizeof s.name);
}

void EmptyRing(ScriptFileSlot& s) { s.readIndex = s.writeIndex; }

// open and create: a string name on top and an integer below.
void OpenFile(ScriptContext* ctx, bool create) {
  const ScriptValueSlot* nameSlot = Script_StackTop(ctx, 0);
  const ScriptValueSlot* flagsSlot = Script_StackTop(ctx, 1);
  if (!nameSlot || !flagsSlot) return void(Script_Error(ctx, IE_MISSING_ARG));
  // Types are checked before anything is popped, so both values are still on the stack when the
  // error is raised.
  if (!Script_IsPlainString(nameSlot->v) || !Script_IsIntegerType(flagsSlot->v.type & ST_ATTR_CLEAR))
    return void(Script_Error(ctx, IE_TYPE_CONFLICT));
  char name[256];
  Script_PopString(ctx, name, int32_t(sizeof name), nullptr);
  const int32_t flags = Script_PopIntValue(ctx);
  ScriptFileSlot* slot = nullptr;
  int32_t handle = 0;
  // Handles are the index plus 1, so 0 is free to tell the script that no slot was left; refused
  // names and failed opens give a negative number.
  for (int i = 0; i < SCRIPT_FILE_SLOTS && !slot; ++i)
    if (SlotFree(g_files.files[i])) slot = &g_files.files[i], handle = i + 1;
  if (!slot) return Script_PushInt(ctx, 0);
  if (!ConfinedScriptPath(name, false)) return Script_PushInt(ctx, -1);
  ResetSlot(*slot, "", flags);
  const int32_t r = create ? FILE_Create(&slot->file, name, flags) : FILE_Open(&slot->file, name, flags);
  // A result of 0 or more with the handle not open is a failure too and gives -1. A handle left
  // open by an error is closed, or the slot would stay taken.
  if (r < 0 || !slot->file.open) {
    if (slot->file.open) FILE_Close(&slot->file);
    return Script_PushInt(ctx, r < 0 ? r : -1);
  }
  // A text file opened with no encoding found is treated as UTF-8; a created one keeps what
  // FILE_Create set.
  if (!create && (flags & SCRIPT_O_TEXT) && slot->file.encoding == FILE_ENC_NONE) slot->file.encoding = FILE_ENC_UTF8;
  StrCopyBounded(slot->name, name, sizeof slot->name);
  Script_PushInt(ctx, handle);
}

// The slot of the handle on top (popped); error 23 when it names none.
ScriptFileSlot* PopHandle(ScriptContext* ctx) {
  ScriptFileSlot* slot = ScriptFile_Slot(Script_PopIntValue(ctx));
  if (!slot) Script_Error(ctx, IE_ILLEGAL_HANDLE);
  return slot;
}

// The checks of read and write: the count on top, the handle below it.
ScriptFileSlot* CountedCall(ScriptContext* ctx, int32_t* items) {
  if (ctx->depth < 3) return Script_Error(ctx, IE_MISSING_ARG), nullptr;
  const int32_t count = Script_ValueToInt(&Script_StackTop(ctx, 0)->v);
  // The count includes the handle but not itself, so it must stay below the depth. read(f, a, b)
  // pushes 3 above f, a and b: depth 4 passes, the top two values go and 2 items remain, with a on
  // top.
  if (count <= 1 || uint32_t(count) >= ctx->depth) return Script_Error(ctx, IE_WRONG_ARG_COUNT), nullptr;
  const ScriptValue& h = Script_StackTop(ctx, 1)->v;
  ScriptFileSlot* slot = Script_IsIntegerType(h.type & ST_ATTR_CLEAR) ? ScriptFile_Slot(Script_ValueToInt(&h)) : nullptr;
  if (!slot) return Script_Error(ctx, IE_TYPE_CONFLICT), nullptr;
  Script_PopN(ctx, 2);
  *items = count - 1;
  return slot;
}

// The bytes one item of write stands for; 0 for types that are skipped.
int32_t ItemBytes(ScriptContext* ctx, const ScriptValue& v, uint8_t word[4], const uint8_t** bytes) {
  const uint32_t t = v.type & ST_ATTR_CLEAR;
  *bytes = word;
  switch (t) {
    case STC_INT: case STC_FLOAT: case STC_DWORD: PutLE32(word, v.value); return 4;
    case STC_BYTE: case STC_CHAR: word[0] = uint8_t(v.value); return 1;
    case STC_WORD: PutLE16(word, v.value); return 2;
    case STC_STRING: {
      const char* text = Script_TextOf(&v);
      *bytes = reinterpret_cast<const uint8_t*>(text);
      return text ? int32_t(std::strlen(text)) : 0;
    }
    case STC_BYTE | ST_ARRAY1: {
      if (Script_MemoryKindOf(ctx, v.value) <= 0) return 0;
      ScriptArrayHeader* h = Script_Ptr<ScriptArrayHeader>(v.value);
      if (!h) return 0;
      // The smaller number wins, so the bytes taken never exceed the array's size: len 10 with
      // size 8 gives 8.
      const int32_t n = h->len[0] < h->size[0] ? h->len[0] : h->size[0];
      // The data lies at externalData when that is set, else right behind the header; a null from
      // TA_ToPtr makes the item count as empty.
      const uint8_t* data = n > 0 ? static_cast<const uint8_t*>(TA_ToPtr(
                                        h->externalData ? h->externalData : v.value + TAddr(sizeof *h), uint32_t(n)))
                                  : nullptr;
      *bytes = data;
      return data ? n : 0;
    }
    default: return 0;
  }
}

void WriteItems(ScriptContext* ctx) {
  int32_t items = 0;
  ScriptFileSlot* slot = CountedCall(ctx, &items);
  if (!slot) return;
  int32_t total = 0, lastError = 0;
  // Bytes still held in the ring were read ahead: the write goes where the script's reading stands.
  if (ScriptFile_Held(slot) > 0) {
    const int32_t at = ScriptFile_ReadPosition(slot);
    if (FILE_Seek(&slot->file, at, kSeekSet) >= 0) slot->filePos = at;
  }
  // The first argument lies on top, so items are written in the order the script lists them.
  for (int32_t i = 0; i < items && Script_StackTop(ctx, 0); ++i) {
    const ScriptValue* v = Script_FollowPointer(ctx, Script_StackTop(ctx, 0)->v);
    uint8_t word[4];
    const uint8_t* bytes = nullptr;
    const int32_t n = ItemBytes(ctx, *v, word, &bytes);
    if (n > 0 && bytes) {
      const int32_t written = FILE_Write(&slot->file, bytes, n);
      EmptyRing(*slot);
      if (written < 0) {
        lastError = written;
      } else {
        // A later success clears an earlier error: the script gets an error only when the last
        // item with bytes failed, otherwise the total.
        lastError = 0;
        total += written;
        slot->posCounter += written;
        slot->filePos += written;
        if (written < n) slot->eof = 1;
      }
    }
    Script_Pop(ctx);
  }
  Script_PushInt(ctx, lastError < 0 ? lastError : total);
}

void Seek(ScriptContext* ctx) {
  if (ctx->depth < 3) return void(Script_Error(ctx, IE_MISSING_ARG));
  for (int i = 0; i < 3; ++i)
    if (!Script_IsIntegerType(Script_StackTop(ctx, i)->v.type & ST_ATTR_CLEAR)) return void(Script_Error(ctx, IE_TYPE_CONFLICT));
  ScriptFileSlot* slot = ScriptFile_Slot(Script_PopIntValue(ctx));
  int32_t offset = Script_PopIntValue(ctx);
  int32_t origin = Script_PopIntValue(ctx);
  if (!slot) return void(Script_Error(ctx, IE_TYPE_CONFLICT));
  // The file can stand ahead of the script's reading, so a relative move becomes an absolute one:
  // reading position 412 and offset 10 seek to 422 from the start. Offset 0 only asks for the
  // position and leaves the ring alone.
  if (origin == kSeekCur) {
    if (offset == 0) return Script_PushInt(ctx, ScriptFile_ReadPosition(slot));
    offset += ScriptFile_ReadPosition(slot);
    origin = kSeekSet;
  }
  const int32_t position = FILE_Seek(&slot->file, offset, origin);
  if (position < 0) return Script_PushInt(ctx, position);
  // The file now stands at the new position: what the ring held was read from elsewhere.
  slot->posCounter = slot->filePos = position;
  slot->readIndex = slot->writeIndex = 0;
  // Landing exactly on the length counts as the end: position 100 in a 100-byte file gives 1.
  slot->eof = position >= FILE_GetLength(&slot->file) ? 1 : 0;
  Script_PushInt(ctx, position);
}

void ReadLine(ScriptContext* ctx) {
  ScriptFileSlot* slot = PopHandle(ctx);
  if (!slot) return;
  // Scratch, filled anew before each use; static only to keep it off the stack.
  static char line[kLineRoom];
  const int32_t n = ScriptFile_ReadLine(slot, line, kLineRoom);
  if (n < 0) line[0] = 0;
  // The encoding flags go in from bit 20 up: 3 becomes 0x300000.
  Script_PushString(ctx, line, uint32_t(ScriptFile_EncodingFlags(slot->file.encoding)) << 20);
}

// Maps a listing handle to its slot by range alone; whether a listing is running is for the caller
// to check through inUse.
DirSlot* Dir(int32_t handle) {
  const int32_t i = handle - SCRIPT_DIR_FIRST_HANDLE;
  return i >= 0 && i < SCRIPT_DIR_SLOTS ? &g_files.dirs[i] : nullptr;
}

void DirOpen(ScriptContext* ctx) {
  const ScriptValueSlot* top = Script_StackTop(ctx, 0);
  if (!top) return void(Script_Error(ctx, IE_MISSING_ARG));
  if (!Script_IsPlainString(top->v) || !Script_TextOf(&top->v)) return void(Script_Error(ctx, IE_TYPE_CONFLICT));
  char path[256];
  Script_PopString(ctx, path, int32_t(sizeof path), nullptr);
  Script_Pop(ctx);  // the flags
  DirSlot* dir = nullptr;
  int32_t handle = 0;
  for (int i = 0; i < SCRIPT_DIR_SLOTS && !dir; ++i)
    if (!g_files.dirs[i].inUse && !g_files.dirs[i].file.open && !g_files.dirs[i].file.listing)
      dir = &g_files.dirs[i], handle = SCRIPT_DIR_FIRST_HANDLE + i;
  if (!dir) return Script_PushInt(ctx, 0);
  if (!ConfinedScriptPath(path, true)) return Script_PushInt(ctx, -1);
  FILE_InitHandle(&dir->file);
  const int32_t r = FILE_FindFirst(&dir->file, path);
  // A failed start still closes the handle, and inUse stays 0.
  if (r < 0) {
    FILE_FindClose(&dir->file);
    return Script_PushInt(ctx, r);
  }
  dir->inUse = 1;
  dir->entries = 0;
  Script_PushInt(ctx, handle);
}

// The tDirEntry an argument designates (with its data), null otherwise.
uint8_t* DirEntryData(ScriptContext* ctx, const ScriptValue& argument) {
  const ScriptValue* v = Script_FollowPointer(ctx, argument);
  const uint32_t t = v->type & ST_ATTR_CLEAR & ~ST_REF;
  // The value is a script address, so its memory is checked first; the pointer is then asked for a
  // whole DirEntry because DirRead copies that many bytes.
  if (t != STC_DIRENTRY || !v->value || Script_MemoryKindOf(ctx, v->value) <= 0) return nullptr;
  return static_cast<uint8_t*>(TA_ToPtr(v->value, sizeof(DirEntry)));
}

void DirRead(ScriptContext* ctx) {
  // The handle was pushed last and comes off first; the entry below it stays until its data has
  // been written.
  DirSlot* dir = Dir(Script_PopIntValue(ctx));
  const ScriptValueSlot* entrySlot = Script_StackTop(ctx, 0);
  uint8_t* data = entrySlot ? DirEntryData(ctx, entrySlot->v) : nullptr;
  int32_t got = 0;
  if (dir && dir->inUse && data) {
    DirEntry entry;
    if (FILE_FindNext(&dir->file, &entry) == 0) {
      std::memcpy(data, &entry, sizeof entry);
      data[15] = 0;
      // The number counts from 0 within one listing, so the third entry gets 2; it must follow the
      // copy, which would overwrite it.
      PutLE32(data + 52, uint32_t(dir->entries++));
      got = 1;
    }
  }
  Script_Pop(ctx);
  Script_PushInt(ctx, got);
}

// Pushes no result, and a handle out of range is ignored without an error.
void DirClose(ScriptContext* ctx) {
  DirSlot* dir = Dir(Script_PopIntValue(ctx));
  if (!dir) return;
  FILE_FindClose(&dir->file);
  dir->inUse = 0;
}
}  // namespace

// ---- interface ----------------------------------------------------------------------------

void ScriptFile_Init() {
  // A second call closes what is open instead of preparing the slots again, which would lose
  // handles still in use.
  if (g_files.marker == kInitialised) return ScriptFile_CloseAll();
  g_files.marker = kInitialised;
  for (ScriptFileSlot& s : g_files.files) {
    // Clears only the fields declared before file; one added behind it would not be cleared here.
    std::memset(static_cast<void*>(&s), 0, offsetof(ScriptFileSlot, file));
    FILE_InitHandle(&s.file);
  }
  for (DirSlot& d : g_files.dirs) {
    FILE_InitHandle(&d.file);
    d.inUse = d.entries = 0;
  }
}

void ScriptFile_CloseAll() {
  if (g_files.marker != kInitialised) return;
  for (ScriptFileSlot& s : g_files.files)
    if (s.file.magic == FILE_HANDLE_MAGIC && s.file.open) {
      FILE_Close(&s.file);
      s.file.open = 0;
    }
  for (DirSlot& d : g_files.dirs)
    if (d.inUse || d.file.listing) {
      FILE_FindClose(&d.file);
      d.inUse = 0;
    }
}

ScriptFileSlot* ScriptFile_Slot(int32_t handle) {
  // Only the range is checked: a closed file's number still gives its slot, so a non-null result
  // does not mean the file is open.
  if (g_files.marker != kInitialised || handle < 1 || handle > SCRIPT_FILE_SLOTS) return nullptr;
  return &g_files.files[handle - 1];
}

int32_t ScriptFile_EncodingFlags(int32_t fileEncoding) {
  switch (fileEncoding) {
    case 1: return 1;
    case 2: return 2;
    case 3: case 4: case 5: case 6: case 7: return 3;
    default: return 0;
  }
}

int ScriptFile_Compile(ScriptHost* c) {
  ScriptContext* ctx = c->context;
  const ScriptKeyword* member = Script_LibraryMember(c);
  if (!member) return c->errorCode;
  if (ctx->exprMode == 1) return Script_CompileError(c, IE_NOT_LVALUE);
  // Mode 0 needs a value, so a member without a result is refused there; mode 2 accepts both
  // kinds.
  if (ctx->exprMode > 2 || (ctx->exprMode == 0 && !YieldsResult(member))) return Script_CompileError(c, IE_SYNTAX);
  const bool counted = member->token == kRead || member->token == kWrite;
  const bool readsInto = member->token == kRead || member->token == kDirRead;
  if (member->argCount > 0) {
    const char* positions[SCRIPT_MAX_ARGS];
    int n = 0;
    if (Script_ScanArgumentList(c, 0, kMaxArgs, &n, positions)) return c->errorCode;
    if (!counted && n > member->argCount) return Script_CompileError(c, IE_TOO_MANY_ARGS);
    // Missing arguments become 0 and are pushed first, so they lie below the given ones, where the
    // run-time helpers expect the later arguments.
    if (!counted)
      for (int i = n; i < member->argCount; ++i) Script_EmitPushInt(ctx, 0);
    bool explicitAddresses = false;
    for (int i = 1; i < n; ++i) explicitAddresses |= StartsWithAmpersand(positions[i]);
    for (int i = n - 1; i >= 0 && !c->errorCode; --i) {
      int32_t word = 0;
      if (readsInto && i > 0 && ClassWord(positions[i], &word)) {
        Script_EmitPushInt(ctx, word);
        continue;
      }
      // Without any ampersand, plain names after the handle go by address: read(f, a, b) passes
      // both addresses. Once one of them is marked, only marked ones do: read(f, &a, n) passes n
      // by value.
      const bool byAddress = StartsWithAmpersand(positions[i]) ||
                             (readsInto && i > 0 && !explicitAddresses && PlainName(positions[i]));
      Script_CompileArgsReversed(c, 1, byAddress ? 1u : 0u, &positions[i]);
    }
    if (c->errorCode) return c->errorCode;
    // Pushed last to lie on top, where CountedCall looks for it.
    if (counted) Script_EmitPushInt(ctx, n);
  }
  Script_EmitOpcode(ctx, uint8_t(Script_CompilerMemberPath()->level[0].row->token));
  Script_EmitByte(ctx, uint8_t(member->token & 0x7F));
  // Mode 2 has no use for the result, which would otherwise stay on the stack.
  if (ctx->exprMode == 2 && YieldsResult(member)) Script_EmitDrop(ctx, 1);
  return c->errorCode;
}

void ScriptFile_Run(ScriptContext* ctx) {
  const uint8_t memberByte = Script_ReadMemberByte(ctx);
  ScriptFileSlot* slot = nullptr;
  switch (memberByte & 0x7F) {
    case kOpen: return OpenFile(ctx, false);
    case kCreate: return OpenFile(ctx, true);
    case kClose:
      if ((slot = PopHandle(ctx))) {
        slot->eof = 1;
        FILE_Close(&slot->file);
      }
      return;
    case kEof:
      // The end of the file is not the end for the script while bytes read ahead are still held.
      if ((slot = PopHandle(ctx))) Script_PushInt(ctx, ScriptFile_Held(slot) > 0 ? 0 : slot->eof);
      return;
    case kRead: {
      int32_t items = 0;
      if ((slot = CountedCall(ctx, &items))) Script_PushInt(ctx, ScriptFile_FormattedRead(ctx, slot, items));
      return;
    }
    case kWrite: return WriteItems(ctx);
    case kSeekLine: Script_Error(ctx, IE_NOT_IMPLEMENTED); return;
    case kReadLine: return ReadLine(ctx);
    case kName:
      if ((slot = PopHandle(ctx))) Script_PushString(ctx, slot->name, 0);
      return;
    case kSeek: return Seek(ctx);
    case kSize:
      if ((slot = PopHandle(ctx))) Script_PushInt(ctx, FILE_GetLength(&slot->file));
      return;
    case kDirOpen: return DirOpen(ctx);
    case kDirRead: return DirRead(ctx);
    case kDirClose: return DirClose(ctx);
    default: Script_Error(ctx, IE_ILLEGAL_SUBTOKEN); return;
  }
}
