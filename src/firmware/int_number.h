#pragma once
// Number texts as the operator and the container files write them: hexadecimal after "0x" or
// "0X", signed decimal otherwise. Used by the container interpreter and the node-number field.

#include <cstdint>

// A text in which no number is found gives 0.
uint32_t IntToNumber(const char* text);
