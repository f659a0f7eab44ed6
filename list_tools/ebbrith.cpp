/*
 * Runs Ebbrith: runTool creates the form into Form1.
 */
#include "list_tools/EbbrithUnit.h"
#include "frame/ToolMain.h"

int main(int argc, char** argv) { return frame::runTool(argc, argv, EbbrithUnit::Form1); }
