// The caption of the error reports in the ui layer's tests, which run without the program's entry point
// (it sets the program's title).
#pragma once
#include <string>

// Sets the caption of every report of this process at the first call, and gives it: a test that answers
// a report finds its box by it.
std::wstring ReportCaption();
