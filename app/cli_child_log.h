#pragma once
// --log FILE over several lines or nodes: each node run keeps a log of its own, one per unit.

#include <string>

// FILE with the run's place put before its extension: "logs/L2.log" and "[/dev/ttyUSB0 node 17] "
// give "logs/L2.dev_ttyUSB0_node_17.log". The place keeps letters, digits, '.' and '-'; anything
// else becomes '_'.
std::string CliChildLogPath(const std::string& file, const std::string& where);
