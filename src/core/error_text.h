#pragma once
#include <string>

// Text of the default error report: the message, with a full stop added when its last
// character sorts after "." as an unsigned byte (so "Erreur 5" and "Quoi ?" get one, "Erreur." and
// "fin," do not).
std::string ErrorReportText(std::string message);
