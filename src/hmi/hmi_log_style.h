#pragma once
// How a log line is drawn, decided from its text alone: the final result of a run in bold green
// or bold red, lines that report an error or a refusal in red, every other line as it is.

#include <string>

#include "ui/ui.h"

UiLineStyle HmiLogLineStyle(const std::string& line);
