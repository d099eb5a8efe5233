// The logic of the openABK mapping window over the session table: which names
// each side lists, the captions, the meta-data lines, the transfer marks and
// applying them to the application's variable definitions.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum : int { ABK_SIDE_SERVER = 0, ABK_SIDE_APPLICATION = 1 };

// Slot of the application variable with that name, or -1; connected (may be
// null) tells whether it is connected to openABK (channel 32 or 33).
int AbkMap_AppVariable(const char* name, bool* connected);
// The names one side of a tab lists (kind 1 variables, 2 mailboxes), in table
// order; the server side recomputes the name-taken flag on the way. Each name
// shows once, on its kind's tab.
std::vector<std::string> AbkMap_ListNames(uint32_t kind, int side);
// "N text" when more than one name is listed, else the text (translated).
std::string AbkMap_Caption(int count, const char* english);
// The meta-data lines of a name (each record's comment, then its unit, symbol,
// tags, range, factor and offset joined by ", "); empty lines are left out.
std::vector<std::string> AbkMap_MetaLines(const char* name, uint32_t kind);
// A meta-data number with one to four decimals ("0.0###").
std::string AbkMap_FormatNumber(double value);
// Marks every record of that name and kind for the application (assign) or
// for the server (remove).
void AbkMap_Mark(const char* name, uint32_t kind, bool toApplication);
// Creates, overwrites or removes application variables by the marks; 1 when
// something changed (the application is then marked modified).
int AbkMap_Apply();
