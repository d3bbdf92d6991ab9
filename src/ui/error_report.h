// The default error report: an error no handler catches ends that handler and is shown in a system
// message box with the stop icon, captioned with what the program set (its title); the program goes on.
#pragma once
#include <exception>
#include <string_view>

// The caption of every report from now on; empty until set.
void SetErrorReportCaption(std::string_view captionUtf8);

void ReportError(std::string_view message);
// Reports the exception being handled; call it inside a catch block only.
void ReportCurrentException() noexcept;
