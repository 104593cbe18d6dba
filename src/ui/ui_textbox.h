#pragma once
// Line semantics of a log text box, shared by the backends: appended text is split at "\n";
// text without "\n" continues the last line, which stays open until a line end arrives. An
// open last line counts as a line; a closed text has no empty line after its last "\n".

#include <string>
#include <vector>

struct UiTextLines {
    std::vector<std::string> lines;
    bool open = false;  // the last line has no line end yet
};

void UiTextAppend(UiTextLines& text, const std::string& piece);
int UiTextLineCount(const UiTextLines& text);
int UiTextClosedLineCount(const UiTextLines& text);
std::string UiTextLine(const UiTextLines& text, int index);
void UiTextDeleteLine(UiTextLines& text, int index);
