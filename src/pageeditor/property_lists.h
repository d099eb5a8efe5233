// The table and meter property lists of the display-line panel without their
// widgets: one row (key, value) per property of a "\table(" or "\meter("
// definition, and the definition rebuilt from the rows. A rebuild starts from
// the parsed definition, so keys without a row (the meter's unit, the table's
// row heights and columns 10 and up) are kept.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum PropertyRowStyle : int32_t { PRS_PLAIN, PRS_PICK_LIST, PRS_DROP_DOWN, PRS_COLOUR };
struct PropertyRow {
  std::string key, value;
  PropertyRowStyle style;
};

// Rows of a table definition (none for another text); the indexes of the first
// and last event row into *firstEvent and *lastEvent (-1 without rows).
std::vector<PropertyRow> TableList_Rows(const std::string& definition, int32_t* firstEvent, int32_t* lastEvent);
// The definition rebuilt from the rows over the parsed definition; "" when it
// cannot be written.
std::string TableList_Write(const std::string& definition, const std::vector<PropertyRow>& rows);
std::vector<PropertyRow> MeterList_Rows(const std::string& definition);
std::string MeterList_Write(const std::string& definition, const std::vector<PropertyRow>& rows);
// The values a row's drop-down offers (script-based lists from the compiled script).
std::vector<std::string> PropertyList_PickList(bool table, const std::string& key);
// Colour rows: the table's rows 10..19 (1-based), the meter's arrow colours.
bool PropertyList_IsColourRow(bool table, int32_t row, const std::string& key);
// Column titles by language.
const char* PropertyList_Title(int32_t column);
