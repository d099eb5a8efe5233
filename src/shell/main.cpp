/*
 * Program entry: hands the arguments to ToolMain and returns its result.
 */
#include "shell/tool_entry.h"

int main(int argc, char** argv) { return ToolMain(argc, argv); }
