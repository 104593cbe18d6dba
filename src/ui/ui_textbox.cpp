/*
 * Splits appended text into lines, then counts, reads and deletes them. The open flag carries an
 * unfinished last line from one append to the next, and both the closed count and deletion depend
 * on it.
 */
#include "ui/ui_textbox.h"

void UiTextAppend(UiTextLines& text, const std::string& piece) {
    std::string::size_type start = 0;
    while (start <= piece.size()) {
        const std::string::size_type end = piece.find('\n', start);
        const std::string part =
            piece.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // On a closed text, "a\nb\n" adds "a" and "b" and the empty rest adds nothing, while "\n"
        // alone adds one empty line.
        if (!part.empty() || end != std::string::npos) {
            if (text.open) {
                text.lines.back() += part;
            } else {
                text.lines.push_back(part);
            }
            text.open = end == std::string::npos;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
}

int UiTextLineCount(const UiTextLines& text) {
    return static_cast<int>(text.lines.size());
}

int UiTextClosedLineCount(const UiTextLines& text) {
    return static_cast<int>(text.lines.size()) - (text.open ? 1 : 0);
}

std::string UiTextLine(const UiTextLines& text, int index) {
    if (index < 0 || index >= UiTextLineCount(text)) {
        return {};
    }
    return text.lines[static_cast<std::size_t>(index)];
}

void UiTextDeleteLine(UiTextLines& text, int index) {
    if (index < 0 || index >= UiTextLineCount(text)) {
        return;
    }
    // Otherwise the next append would continue the line before, which already had its end.
    if (index == UiTextLineCount(text) - 1) {
        text.open = false;
    }
    text.lines.erase(text.lines.begin() + index);
}
