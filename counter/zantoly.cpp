/*
 * Starts the program with ZantolyUnit::Form1 as main form and returns runTool's result.
 */
#include "counter/ZantolyUnit.h"
#include "frame/ToolMain.h"

int main(int argc, char** argv) { return frame::runTool(argc, argv, ZantolyUnit::Form1); }
