/*
 * Runs Morvane, whose main form runTool stores in Form1.
 */
#include "list_tools/MorvaneUnit.h"
#include "frame/ToolMain.h"

int main(int argc, char** argv) { return frame::runTool(argc, argv, MorvaneUnit::Form1); }
