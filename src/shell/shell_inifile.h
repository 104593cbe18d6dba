#pragma once
// The optional settings file next to the program: it supplies the gateway's address.

constexpr const char* SHELL_INI_NAME = "Tessaron.ini";

void McycleReadIniFile(const char* projectDir);
