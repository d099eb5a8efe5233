/*
 * Answers editor queries about script text by searching the tables the compiler fills and by
 * scanning characters. Describing and classifying a name both try variables, type names, keywords
 * and constants in that order, and the first hit decides the kind; labels come last. The two
 * expression functions need no tables: one walks back from the cursor to the start of an
 * expression, the other walks forward from there and collects its outer-level names. Lookups that
 * can disturb the host's state are enclosed by a save and restore of its error code, source cursor
 * or current line.
 */
#include "script/cli_script_hints.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/common_text.h"
#include "script/cli_script_debug_texts.h"
#include "script/cli_script_keywords.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_scan.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"

namespace {

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The encoding is a number held in the type word from bit 20 upwards. Values without a case yield
// an empty string, so the caller can append the result without testing it.
const char* EncodingSuffix(uint32_t type) {
  switch ((type & ST_ENC_MASK) >> 20) {
    case 1: return ", encoding=DOS";
    case 2: return ", encoding=ANSI";
    case 3: return ", encoding=UTF-8";
    default: return "";
  }
}

// A hint "(x)" for the name "f" gives "f(x)", while a hint "text" gives "f : text". A null hint
// counts as empty.
void DescribeKeywordRow(char* out, size_t size, const char* name, const char* hint) {
  if (hint && hint[0] == '(')
    std::snprintf(out, size, "%s%s", name, hint);
  else
    std::snprintf(out, size, "%s : %s", name, hint ? hint : "");
}

}  // namespace

// The text is built in work and reaches buffer only after a match, which keeps buffer empty on
// failure. keywordOrTypeOut is written on success only, so the caller must preset it, whereas
// symbolOut is set even when 0 is returned.
int Script_DescribeSymbol(ScriptHost* host, int32_t line, int32_t, ScriptSymbol** symbolOut, int* keywordOrTypeOut,
                          int size, char* buffer, const char* name) {
  if (symbolOut) *symbolOut = nullptr;
  if (buffer && size > 0) buffer[0] = 0;
  ScriptContext* ctx = host ? host->context : nullptr;
  // The test for a first byte below 0x20 also rejects an empty name, because its terminator is 0.
  if (!ctx || !buffer || size < 80 || !name || uint8_t(name[0]) < 0x20) return 0;
  const int32_t scope = ctx->scopeDepth > 0 ? Script_CurrentScope(ctx) : 0;
  ScriptSymbol* symbol = Script_FindSymbol(ctx, scope, name);
  if (symbolOut) *symbolOut = symbol;
  char work[400];
  work[0] = 0;
  int keywordOrType = 0;
  bool described = true;
  if (ScriptVariable* var = Script_FindVariable(ctx, scope, name)) {
    // Being local is judged by address: a result that is the scratch variable itself counts as
    // local, any other as global.
    const bool local = var == Script_ScratchVariable();
    if (var->kind == SVK_SCALAR) {
      // The attribute bits are masked off for the type name and the string test; the encoding
      // suffix still reads the full type word.
      const uint32_t t = var->value.type & ST_ATTR_CLEAR;
      char typeName[80];
      StrCopyBounded(typeName, Script_TypeName(t), int(sizeof typeName));
      std::snprintf(work, sizeof work, "%s : %s %s variable, value=%s%s", var->name[0] ? var->name : name,
                    local ? "local" : "global", typeName, Script_ValueToText(&var->value),
                    t == STC_STRING ? EncodingSuffix(var->value.type) : "");
    } else if (var->kind == SVK_ARRAY) {
      std::snprintf(work, sizeof work, "%s : %s", var->name[0] ? var->name : name, Script_TypeName(var->value.type));
      if (Script_IsHeapOrCodeAddress(var->value.value))
        if (const auto* h = Script_Ptr<ScriptArrayHeader>(var->value.value))
          for (int i = 0; i < 3 && h->size[i] > 0; ++i) {
            // Each pass appends at the present end of the text, so sizes 3 and 4 give "[3][4]".
            // The first size that is not positive ends the list, after three at the latest.
            const size_t used = std::strlen(work);
            std::snprintf(work + used, sizeof work - used, "[%d]", int(h->size[i]));
          }
    } else {
      std::snprintf(work, sizeof work, "%s : vftype=%d", name, int(var->kind));
    }
  } else if (ScriptTypeDesc* d = Script_FindTypeByName(ctx, name); d && Script_DescName(d)[0]) {
    std::snprintf(work, sizeof work, "%s : data type, size=%d", Script_DescName(d), int(d->size));
    keywordOrType = 1;
  } else if (const ScriptKeyword* row = [&]() -> const ScriptKeyword* {
               // Only the part before the first dot is looked up here: "a.b" searches for "a". A
               // name that begins with a dot leaves nothing to search for.
               char head[84];
               StrCopyBounded(head, name, int(sizeof head));
               if (char* dot = std::strchr(head, '.')) *dot = 0;
               return head[0] ? Script_FindKeyword(head, kScriptKeywords, kScriptAliases) : nullptr;
             }()) {
    DescribeKeywordRow(work, sizeof work, row->name, row->hint);
    keywordOrType = 1;
    // Everything behind the first dot is looked up as one member name. Without a match, or with an
    // empty hint, the description of the row itself stays in work.
    if (const char* dot = std::strchr(name, '.'); dot && row->members) {
      if (const ScriptKeyword* m = Script_FindKeyword(dot + 1, row->members, nullptr); m && m->hint && m->hint[0]) {
        char both[200];
        std::snprintf(both, sizeof both, "%s.%s", row->name, m->name);
        DescribeKeywordRow(work, sizeof work, both, m->hint);
      }
    }
  } else if ([&]() {
               // The constant is looked up as if the compiler stood at the requested line. The old
               // line is put back before either return.
               const int32_t savedLine = ctx->currentLine;
               ctx->currentLine = line;
               ScriptValue v = {0, 0};
               TAddr record = 0;
               const int found = Script_LookupConstant(ctx, name, &v, &record);
               ctx->currentLine = savedLine;
               if (!found) return false;
               const ScriptConstRecord* r = record ? Script_Ptr<ScriptConstRecord>(record) : nullptr;
               const char* recordName = r ? static_cast<const char*>(TA_ToPtr(r->name)) : nullptr;
               std::snprintf(work, sizeof work, "%s : constant, %s%s", recordName ? recordName : name,
                             (v.type & ST_ARRAY1) ? "array" : "value=", Script_ValueToText(&v));
               // The value may be released only now, after its text has been formatted; array
               // values are not released here.
               if (!(v.type & ST_ARRAY_MASK)) Script_FreeValue(&v);
               return true;
             }()) {
  } else if (symbol) {
    std::snprintf(work, sizeof work,
                  (symbol->flags & SSYM_CALLABLE) ? "%s : function or procedure defined in line %d"
                                                  : "%s : other object, defined in line %d",
                  symbol->name, int(symbol->line));
  } else {
    // A failed label search must not leave an error behind, since asking for a hint is no script
    // error.
    const int32_t savedError = host->errorCode;
    const int32_t labelLine = Script_FindLabelLine(host, 1, name);
    host->errorCode = savedError;
    if (labelLine >= 0)
      std::snprintf(work, sizeof work, "%s : Label defined in line %d", name, int(labelLine));
    else
      described = false;
  }
  if (!described) return 0;
  StrCopyBounded(buffer, work, size);
  if (keywordOrTypeOut) *keywordOrTypeOut = keywordOrType;
  return 1;
}

// Scanning backwards, a closing bracket raises a count and its opening partner lowers it. For "x =
// a[i].b" the dot sets memberOut to 1, "[i]" is crossed with the count going to 1 and back to 0,
// and the blank before "a" ends the walk, so the result points at "a".
const char* Script_FindExpressionStart(const char* text, int length, int* memberOut) {
  if (memberOut) *memberOut = 0;
  if (!text || length <= 0) return text;
  int parens = 0, brackets = 0;
  bool inString = false;
  for (int i = length - 1; i >= 0; --i) {
    const char c = text[i];
    if (c == '"') {
      inString = !inString;
      continue;
    }
    if (inString || IsNameChar(c)) continue;
    if (c == ')') {
      ++parens;
    } else if (c == ']') {
      ++brackets;
    } else if (c == '(') {
      // An opening bracket without a partner encloses the cursor, so the expression starts right
      // behind it: "f(a" yields "a".
      if (brackets == 0 && parens > 0)
        --parens;
      else
        return text + i + 1;
    } else if (c == '[') {
      if (parens == 0 && brackets > 0)
        --brackets;
      else
        return text + i + 1;
    } else if (c == '.') {
      if (parens == 0 && brackets == 0 && i > 0 && memberOut) *memberOut = 1;
    } else if (parens == 0 && brackets == 0) {
      return text + i + 1;
    }
  }
  return text;
}

// column is an offset from start. In "a[i].b.c" with column 5, the dot at offset 4 is copied, the
// one at offset 6 ends the scan, and buffer holds "a.b".
const char* Script_ExpressionAtColumn(const char* start, int, int column, int size, char* buffer) {
  int used = 0;
  auto copy = [&](char c) {
    // One byte stays reserved for the terminator: a size of 4 takes three characters. Further
    // characters are dropped while the scan goes on, so the returned end does not depend on the
    // buffer size.
    if (buffer && size - used >= 2) buffer[used++] = c;
  };
  if (!start) {
    if (buffer && size > 0) buffer[0] = 0;
    return start;
  }
  int parens = 0, brackets = 0;
  bool inString = false;
  const char* p = start;
  for (; *p; ++p) {
    const char c = *p;
    if (c == '"') {
      inString = !inString;
      continue;
    }
    if (inString) continue;
    if (IsNameChar(c)) {
      if (parens == 0 && brackets == 0) copy(c);
      continue;
    }
    if (c == '(') {
      ++parens;
    } else if (c == '[') {
      ++brackets;
    } else if (c == ')') {
      if (brackets == 0 && parens > 0)
        --parens;
      else
        break;
    } else if (c == ']') {
      if (parens == 0 && brackets > 0)
        --brackets;
      else
        break;
    } else if (c == '.' && parens == 0 && brackets == 0 && p[1]) {
      if (p - start >= column) break;
      copy(c);
    } else if (c == '.') {
      continue;
    } else if (parens == 0 && brackets == 0) {
      break;
    }
  }
  if (*p && p[1] && Script_TypeSuffixToType(p, nullptr)) ++p;
  if (buffer && size > 0) buffer[used < size ? used : size - 1] = 0;
  return p;
}

// maximum limits the name alone. The colon and the terminator come on top, so buffer needs maximum
// + 2 bytes.
int Script_CopyIdentifierWithColon(const char** cursor, char* buffer, int maximum) {
  if (!cursor || !*cursor || !buffer) return 0;
  const char* p = *cursor;
  int n = 0;
  while (n < maximum && IsNameChar(*p)) buffer[n++] = *p++;
  if (*p == ':' && n > 0) buffer[n++] = *p++;
  buffer[n] = 0;
  *cursor = p;
  return n;
}

int Script_ClassifyToken(ScriptHost* host, int32_t lineIndex, int32_t, int32_t* definitionLineOut, int options,
                         int* consumedOut, const char* tokenText, const char* lineText) {
  (void)lineText;
  if (consumedOut) *consumedOut = 0;
  if (definitionLineOut) *definitionLineOut = -1;
  ScriptContext* ctx = host ? host->context : nullptr;
  if (!ctx || !tokenText || uint8_t(tokenText[0]) < 0x20) return 0;
  const char* savedSource = host->source;
  const int32_t savedError = host->errorCode;
  int flags = 0;
  if (lineIndex >= 0 && lineIndex < SCRIPT_MAX_LINES) {
    // When an include file is missing, Script_ExpandInclude sets both bits (0x18) on the lines of
    // the block that is already in the text.
    const uint32_t lineFlags = Script_LineTableView()[lineIndex].flags;
    if (lineFlags & 8) flags |= STK_INCLUDE;
    if (lineFlags & 16) flags |= STK_STALE_INCLUDE;
  }
  const char* p = tokenText;
  if (*p == '#') {
    flags |= STK_PREPROCESSOR;
    if (p[1] == '#') flags |= STK_INCLUDE;
    p += std::strlen(p);
  } else {
    if (!(options & 1))
      while (*p == ' ' || *p == '\t') ++p;
    if (p[0] == '/' && p[1] == '/') {
      // This assignment replaces the include flags on purpose of the class: a comment inside an
      // include block is reported as a comment only.
      flags = STK_COMMENT_OR_STRING;
      p += std::strlen(p);
    } else if (p[0] == '/' && p[1] == '*') {
      flags = STK_COMMENT_OR_STRING;
      const char* close = std::strstr(p + 2, "*/");
      p = close ? close : p + std::strlen(p);
    }
    // Include flags also make this test fail, so strings and names on such lines are not examined
    // and the line keeps its include class.
    if (flags == 0) {
      // The literal reader works on the host's cursor, which is therefore pointed at the token and
      // restored at the end.
      host->source = p;
      int encoding = host->defaultEncoding;
      char literal[256];
      if (Script_ReadStringLiteral(host, literal, int(sizeof literal), &encoding)) {
        flags = STK_COMMENT_OR_STRING;
        p = host->source;
      }
    }
    if (flags == 0) {
      char name[84], withColon[84];
      Script_CopyIdentifierWithColon(&p, withColon, 80);
      StrCopyBounded(name, withColon, int(sizeof name));
      size_t n = std::strlen(name);
      if (n > 0 && name[n - 1] == ':') name[--n] = 0;
      if (n > 0 && !withColon[n] && Script_TypeSuffixToType(p, nullptr) && n + 1 < sizeof name) {
        name[n++] = *p++;
        name[n] = 0;
      }
      if (n > 0) {
        if (definitionLineOut) {
          // These flags are added to the class found below, so one token can carry several.
          if (const ScriptSymbol* s = Script_FindSymbol(ctx, 0, name)) {
            *definitionLineOut = s->line;
            if (s->flags & SSYM_CALLABLE) flags |= STK_CALLABLE;
            if (s->flags & SSYM_CONSTANT) flags |= STK_CONSTANT;
            if (s->flags & SSYM_TYPE) flags |= STK_TYPE;
          }
        }
        const ScriptVariable* var = Script_FindVariable(ctx, 0, name);
        ScriptTypeDesc* type = nullptr;
        if (var && (var->kind == SVK_SCALAR || var->kind == SVK_ARRAY)) {
          flags |= STK_VARIABLE;
        } else if ((type = Script_FindTypeByName(ctx, name)) && Script_DescName(type)[0]) {
          flags |= STK_TYPE;
        } else if (Script_FindKeyword(name, kScriptKeywords, kScriptAliases) ||
                   (withColon[n] == ':' && Script_FindKeyword(withColon, kScriptKeywords, kScriptAliases))) {
          flags |= STK_KEYWORD;
        } else if (Script_LookupConstant(ctx, name, nullptr, nullptr)) {
          flags |= STK_CONSTANT;
        } else if (Script_FindLabelLine(host, 1, name) >= 0) {
          // There is no flag of its own for labels; they share the one for callables.
          flags |= STK_CALLABLE;
        } else {
          flags |= STK_UNKNOWN;
        }
      }
    }
  }
  host->source = savedSource;
  host->errorCode = savedError;
  // The length includes leading blanks that were skipped: "  abc" gives 5 for a plain name.
  if (consumedOut) *consumedOut = int(p - tokenText);
  return flags;
}
