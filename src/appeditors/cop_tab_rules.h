// The rules behind the CANopen tabs and the tool's node-ID fields: the node IDs
// of the terminal and of the simulated terminal, the SYNC and NMT fields of the
// CANopen configuration, and what a row of the PDO grid stands for.
#pragma once
#include <cstddef>
#include <cstdint>

// A node-ID field's text (unreadable: -1) for the terminal (terminal != 0) or
// the simulated terminal. 1: stored; 0: outside 1..127, ignored; -1: equal to
// the other node ID, logged and not stored.
int CopTab_SetNodeId(int terminal, const char* text);

// Whether a setting changed now may be saved at once: with administrator rights
// while no earlier save failed, or when the user does not care about them.
int CopTab_MaySaveSettingsNow();

// The SYNC interval kept: 10..65535 ms.
int32_t CopTab_LimitSyncInterval(int32_t ms);
// The CANopen tab's fields into CanopenCfg; 1 when the field changed the record.
int CopTab_SetSyncId(const char* text);
int CopTab_SetSyncInterval(const char* text);
// The boot-up time read as an integer; 1 when stored (unreadable: unchanged, 0).
int CopTab_SetBootupTime(const char* text);

// PDO grid rows 1..3 are the receive PDOs, 4..6 the transmit PDOs: the channel
// (0..5) of a row, -1 for other rows.
int32_t CopTab_PdoChannelOfRow(int32_t row);
// Its communication object (0x1400.. or 0x1800..), 0 for other rows.
int32_t CopTab_PdoCommObject(int32_t row);
// "Mapping for Tx-PDO #2" (translated) for row 5; 0 for other rows.
int CopTab_PdoMappingTitle(int32_t row, char* out, size_t size);
