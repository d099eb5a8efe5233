#pragma once
// The program's entry: single instance, disclaimer, windows, message loop.
int ToolMain(int argc, char** argv);
