/*
 * Runs the Tavisk form through the runner shared with Quendral.
 */
#include "detail_viewers/TaviskUnit.h"
#include "frame/ToolMain.h"

int main(int argc, char** argv) { return frame::runTool(argc, argv, TaviskUnit::Form1); }
