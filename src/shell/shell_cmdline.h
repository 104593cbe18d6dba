#pragma once
// Command-line options of the program and the globals they set.

#include <cstdint>

uint32_t ShellUdpPortSource();       // local UDP port, 0 = chosen by the system
uint32_t ShellUdpPortDestination();  // gateway UDP port

constexpr uint32_t SHELL_UDP_PORT_DEST_DEFAULT = 49152;

// Sets the defaults, then reads argv[1..argc-1]: "-l9", "-l0", "-udpportsrc:N", "-udpportdest:N",
// case-insensitive, compared by prefix, later arguments overriding earlier ones.
void ShellReadCommandLine(int argc, const char* const* argv);

// Reads a decimal number as atoi does (blanks, sign, digits up to the first other character),
// but saturates instead of overflowing.
long ShellAtoi(const char* text);
