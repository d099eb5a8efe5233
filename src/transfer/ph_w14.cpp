/*
 * Closing and restarting have no effect here; only the header callback does work.
 */
#include "transfer/ph_w14.h"

void FTU_ClientClose() {}
int32_t XUT_Prot_RestartCanopen() { return 1; }
void SerWin_Exit() {}

#include "model/appl_file.h"
#include "model/common_text.h"

char TransferPasswordHint[41];

// Kind 3 replaces the hint, a null text emptying it; kind 2 is refused only with non-empty text.
int Transfer_ProgramHeaderCallback(const ProgramHeaderInfo* info) {
  if (!info) return 1;
  if (info->kind == 3) StrCopyBounded(TransferPasswordHint, info->text ? info->text : "", sizeof TransferPasswordHint);
  if (info->kind == 2 && info->text && info->text[0]) return 2;
  return 1;
}
