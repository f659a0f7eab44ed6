/*
 * Runs Sildrec; Form1 is set once runTool creates the form.
 */
#include "list_tools/SildrecUnit.h"
#include "frame/ToolMain.h"

int main(int argc, char** argv) { return frame::runTool(argc, argv, SildrecUnit::Form1); }
