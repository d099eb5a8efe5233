// What the watch window computes, without the window: the result text of one
// watch row and the assignment of an edited result, both against the display
// interpreter of the simulated terminal with its context kept.
#pragma once
#include <string>

constexpr int WATCH_ROWS = 10;
constexpr int WATCH_RESULT_SIZE = 256;

// The result text of expression in format (the format's first character
// chooses hexadecimal "$Hh", binary "%Bb", signed "+-" or unsigned "Dd"
// decimal; digits behind it the width). An expression that is empty or begins
// with a blank gives an empty text. Errors are silent. Names resolve as in
// the display interpreter (display variables, its functions and the script's
// constants first); an expression the interpreter cannot evaluate that begins
// with the name of a global script variable or array is read as "script."
// would read it, so "hist[0][0]" shows what the script calls hist[0][0].
// A display variable of the same name wins.
void WatchEval_Result(const char* expression, const char* format, char* out, int size);
// Runs "@expression=text" as a command line in error mode 3; the interpreter's
// scan cursor and error mode are put back. Returns the interpreter's error code.
int WatchEval_Assign(const char* expression, const char* text);

// Settings texts: one that begins with a double quote is stored with "$" in
// front, which reading takes off again.
std::string WatchEval_ToSetting(const std::string& text);
std::string WatchEval_FromSetting(const std::string& stored);
