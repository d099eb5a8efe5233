#include "model/appl_file_state.h"

char UserFontFileNames[10][10];
int32_t FontImportErrors = 0;
int32_t PdoParamsPending = 0;
int32_t ScriptSourceReloaded = 0;
