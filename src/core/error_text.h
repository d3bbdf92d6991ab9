#pragma once
#include <string>

// Text of the default error report: the message, with a full stop added when its last
// character sorts after "." (so "Erreur 5" gets one, "Erreur." and "Quoi ?" do not).
std::string ErrorReportText(std::string message);
