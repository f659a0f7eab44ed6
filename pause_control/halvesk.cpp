/*
 * Starts the pause tool by handing its global form pointer to the shared runner.
 */
#include "pause_control/HalveskUnit.h"
#include "frame/ToolMain.h"

int main(int argc, char** argv) { return frame::runTool(argc, argv, HalveskUnit::Form1); }
