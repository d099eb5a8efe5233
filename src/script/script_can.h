// The script's "CAN" library (opcode 0xDF): controller status, receive filters
// with handlers, the text form of tCANmsg values and the diagnostic settings;
// and the receive path that hands frames to script handlers (nothing in this
// terminal feeds it).
#pragma once
#include <cstdint>

#include "script/cli_script_context.h"

struct ScriptSymbol;

// tCANmsg (script type 34): identifier word, time stamp, length word, data.
constexpr uint32_t SCRIPT_CAN_ID_EXTENDED = 0x20000000;  // cCanIdBit_Extd
constexpr uint32_t SCRIPT_CAN_ID_MASK = 0x1FFFFFFF;
constexpr uint32_t SCRIPT_CAN_RTR = 0x10000;             // cCanRTR in the length word
struct ScriptCanMessage {
  uint32_t id;
  uint32_t tim;
  uint32_t len;
  uint8_t data[8];
};
static_assert(sizeof(ScriptCanMessage) == 20, "tCANmsg is 20 bytes");

// String format bits of CAN.string_format (only sfVectorASC changes the text).
constexpr int32_t SCRIPT_CAN_SF_VECTOR_ASC = 0x100;

// Compile and run operations of the namespace, and of the members with their own.
int ScriptCan_Compile(ScriptHost* cursor);
void ScriptCan_Run(ScriptContext* ctx);
int ScriptCan_CompileAddFilter(ScriptHost* cursor);
int ScriptCan_CompileDecode(ScriptHost* cursor);
int ScriptCan_CompileEncode(ScriptHost* cursor);
int ScriptCan_CompileSetResponse(ScriptHost* cursor);
// add_filter(filter, bitmask, handler) with its values on the stack (handler on top).
void ScriptCan_AddFilter(ScriptContext* ctx);

// The script status bits (cCANStatus...) of a controller status word of the CANopen driver.
int32_t ScriptCan_StatusBits(uint32_t statusWord);
// The address of the tCANmsg the value on top of the stack designates (a
// pointer to a tCANmsg value or a reference to one, in script memory); 0 when
// none. Nothing is popped.
TAddr ScriptCan_MessageArg(ScriptContext* ctx);
// The text of a message: a Vector ASC line with sfVectorASC in the format bits
// and room for 80 characters, else "{ %08X %d xx ...}" (mode 2: braces escaped
// for rich text) with room for 40. Never writes more than room bytes. 1 when
// written, 0 (an empty text) when the room is too small. The time-stamp offset
// comes from the context (none without one).
int ScriptCan_FormatMessage(ScriptContext* ctx, const ScriptCanMessage* message, int mode, int room, char* text,
                            int32_t formatBits);

// ---- the receive path ------------------------------------------------------------------
// Queue, filters, scratch messages and the running marker back to their start.
void ScriptCan_ResetReceive();
// Offers a received frame to the filters and their handlers; a frame that
// matched an identifier filter and that no handler took is queued. 1 when a
// handler took it.
int ScriptCan_OnReceive(const ScriptCanMessage* frame);
// Calls a handler with the message like an event handler (OnCanReceive), in
// slices until it returns, fails or its 500 ms pass; its return value (0 when
// it could not run).
int32_t ScriptCan_CallHandler(const ScriptSymbol* handler, const ScriptCanMessage* message);
// An identifier filter with its handler (null: frames are queued); 0 when all 32 are taken.
int ScriptCan_AddIdFilter(uint32_t id, const ScriptSymbol* handler);
// Takes the oldest queued frame (after the terminal protocol has polled its CAN
// reception); 1 when one was taken.
int ScriptCan_TakeQueuedFrame(ScriptCanMessage* out);
int32_t ScriptCan_QueuedFrames();
// The range filter n (0..3) as the script set it: mask, value (-1 free) and handler.
void ScriptCan_RangeFilter(int n, int32_t* mask, int32_t* value, const ScriptSymbol** handler);
