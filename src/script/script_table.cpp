/*
 * Ties the script's table type to the display's TableElement: the hook prepares a new record and
 * frees its result on release, while the member access reads or writes the redraw flags.
 */
#include "script/script_table.h"

#include "display/disp_page.h"
#include "display/disp_table.h"
#include "runtime/interp/interp_state.h"
#include "script/cli_script_context.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"

int TABLE_TypeHook(ScriptTypeDesc*, int op, int32_t owner, TAddr data) {
  auto* t = TA_Ptr<TableElement>(data);
  if (!t) return 0;
  if (op == SHOOK_CREATED) {
    TABLE_Init(t, nullptr);
    t->owner = owner;
  } else if (op == SHOOK_RELEASE && t->tag == TABLE_TAG) {
    // The tag test keeps Script_FreeValue away from the result of a record that does not carry the
    // table tag.
    Script_FreeValue(&t->result);
  }
  return 0;
}

int TABLE_RedrawFlagsMember(ScriptContext* ctx, ScriptTypeComponent* row, int mode, TAddr address, uint32_t) {
  // address is that of the member, so taking off the member's offset gives the start of the
  // record.
  auto* t = row ? TA_Ptr<TableElement>(address - row->offset) : nullptr;
  if (!t || t->tag != TABLE_TAG) return Script_Error(ctx, IE_TYPE_CONFLICT);
  if (mode == 0) {
    Script_PushInt(ctx, t->redraw);
    return 0;
  }
  if (mode != 1) return Script_Error(ctx, IE_TYPE_CONFLICT);
  int32_t v = 0;
  if (!ctx->depth || !Script_PopInt(ctx, &v)) return Script_Error(ctx, IE_STACK_UNDERFLOW);
  t->redraw = v;
  if ((v & 7) && t->line >= 0) DISP_MarkLineDirty(t->line);
  return 0;
}
