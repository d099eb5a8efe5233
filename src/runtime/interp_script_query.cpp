#include "runtime/interp_script_query.h"

#include "script/cli_script_context.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_types.h"
#include "script/cli_script_values.h"

namespace {
ScriptContext* CompiledScript() {
  ScriptContext* ctx = Script_HostContext();
  return ctx && ctx->codeLength > 0 ? ctx : nullptr;
}

int32_t TypeWord(uint32_t type) {
  const uint32_t base = type & ST_BASE_MASK;
  return base == STC_INT ? 1 : int32_t(base);
}
}  // namespace

int Interp_GetScriptVarValue(const char* name, int32_t* typeWord, int32_t* value) {
  if (typeWord) *typeWord = 0;
  if (value) *value = 0;
  ScriptContext* ctx = CompiledScript();
  if (!ctx || !name || !name[0]) return 0;
  ScriptValue constant{};
  if (Script_LookupConstant(ctx, name, &constant, nullptr)) {
    if (typeWord) *typeWord = TypeWord(constant.type);
    if (value) *value = int32_t(constant.value);
    return 1;
  }
  if (ScriptVariable* var = Script_FindVariable(ctx, 0, name)) {
    if (typeWord) *typeWord = TypeWord(var->value.type);
    if (value) *value = int32_t(var->value.value);
    return 1;
  }
  return Script_FindSymbol(ctx, 0, name) ? 1 : 0;
}

std::vector<std::string> Interp_ScriptConstantNames() {
  std::vector<std::string> names;
  if (!CompiledScript()) return names;
  int index = 0;
  while (const ScriptSymbol* s = Script_NextSymbol(&index))
    if ((s->flags & SSYM_CONSTANT) && s->scope == 0) names.emplace_back(s->name);
  return names;
}
