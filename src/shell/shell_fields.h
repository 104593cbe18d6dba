#pragma once
// The node number and the gateway address of the main panel. The settings record holds them;
// the fields only show them and take the operator's edits, checked as they are entered.

#include <cstdint>
#include <string>

// Shows a node number (1..247) in the field and takes it into the record, field unmarked.
void ShellFieldsSetNodeNo(uint8_t node);
// Takes the text the operator finished in the node field: a node number 1..247 goes into the
// record; anything else leaves the record without a node (0), marks the field red and logs why.
// False when refused.
bool ShellFieldsTakeNodeText(const std::string& text);
// The node field's text as last taken ("0" at start), for the refusal at connect.
const std::string& ShellFieldsNodeText();
// Marks the node field red (refused) or clears the mark.
void ShellFieldsMarkNode(bool refused);
// Shows a gateway address in the four fields and takes it into the record.
void ShellFieldsSetGateway(const uint8_t (&ip)[4]);
// Takes one finished gateway field (NUM_IP_1..NUM_IP_4) into the record.
void ShellFieldsTakeGatewayPart(int control, int value);
// The main panel was loaded: the fields show the panel's defaults.
void ShellFieldsLoaded();
// After the cycle's start-up cleared the record: gives it the address the fields show (the
// panel's default or the settings file's) and no node.
void ShellFieldsStart();
// "192.168.0.100" from the record.
std::string ShellFieldsGatewayText();
