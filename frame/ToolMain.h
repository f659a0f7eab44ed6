// Start-up and shut-down of every tool.
#pragma once

#include "platform/vcl/Forms.h"

#include <functional>

namespace frame {

// Initialises the platform and the application object, creates the main form, runs the message
// loop until that form is closed, finalises them and ends the process with exit code 0; returns
// 1 where no display can be had.
int runTool(int argc, char** argv, const std::function<void(vcl::TApplication&)>& createMainForm);

template <class Form>
int runTool(int argc, char** argv, Form*& mainForm) {
  return runTool(argc, argv, [&](vcl::TApplication& app) { app.CreateForm(mainForm); });
}

}  // namespace frame
