/*
 * Runs the Quendral form through the runner shared with Tavisk.
 */
#include "detail_viewers/QuendralUnit.h"
#include "frame/ToolMain.h"

int main(int argc, char** argv) { return frame::runTool(argc, argv, QuendralUnit::Form1); }
