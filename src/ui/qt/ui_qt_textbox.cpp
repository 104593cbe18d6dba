// Text boxes: a read-only plain-text document whose blocks are the lines. The document always
// ends in a block; when the text ends with a line end that block is empty and is not a line.

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "ui/qt/ui_qt_internal.h"

namespace {

QPlainTextEdit* UiQtTextBox(int panel, int control);
int UiQtLineCount(const QTextDocument* document);
void UiQtStyleBlocks(QTextDocument* document, int first, UiLineStyler styler);

}  // namespace

// Appends at the end whatever the operator's cursor or selection is, and keeps the view at the
// bottom if it was there, so the log follows new lines unless the operator scrolled back.
void UiTextBoxAppend(int panel, int control, const std::string& text) {
    QPlainTextEdit* box = UiQtTextBox(panel, control);
    if (box == nullptr || text.empty()) {
        return;
    }
    QScrollBar* bar = box->verticalScrollBar();
    const bool atBottom = bar->value() >= bar->maximum();
    QTextCursor cursor(box->document());
    cursor.movePosition(QTextCursor::End);
    const int first = cursor.blockNumber();
    // A plain format, so new text does not take on the style of the line before it.
    cursor.insertText(UiQtStr(text), QTextCharFormat());
    const UiQtCtrl* ctrl = UiQtCtrlFind(panel, control);
    if (ctrl->styler != nullptr) {
        UiQtStyleBlocks(box->document(), first, ctrl->styler);
    }
    if (atBottom) {
        bar->setValue(bar->maximum());
    }
}

void UiTextBoxClear(int panel, int control) {
    QPlainTextEdit* box = UiQtTextBox(panel, control);
    if (box != nullptr) {
        box->clear();
    }
}

int UiTextBoxLineCount(int panel, int control) {
    QPlainTextEdit* box = UiQtTextBox(panel, control);
    return box != nullptr ? UiQtLineCount(box->document()) : 0;
}

std::string UiTextBoxLine(int panel, int control, int index) {
    QPlainTextEdit* box = UiQtTextBox(panel, control);
    if (box == nullptr || index < 0 || index >= UiQtLineCount(box->document())) {
        return std::string();
    }
    return UiQtStd(box->document()->findBlockByNumber(index).text());
}

// A line goes with its line end; the last line of a text without a final line end goes alone,
// so the line before it keeps its end ("a\nb" without line 1 is "a\n").
void UiTextBoxDeleteLine(int panel, int control, int index) {
    QPlainTextEdit* box = UiQtTextBox(panel, control);
    if (box == nullptr || index < 0 || index >= UiQtLineCount(box->document())) {
        return;
    }
    const QTextBlock block = box->document()->findBlockByNumber(index);
    QTextCursor cursor(block);
    const QTextBlock next = block.next();
    if (next.isValid()) {
        cursor.setPosition(next.position(), QTextCursor::KeepAnchor);
    } else {
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
}

// The document's last block holds the text after the last line end: empty when the text is closed.
bool UiTextBoxLineOpen(int panel, int control) {
    QPlainTextEdit* box = UiQtTextBox(panel, control);
    return box != nullptr && box->document()->lastBlock().length() > 1;
}

int UiTextBoxVisibleLineCount(int panel, int control) {
    QPlainTextEdit* box = UiQtTextBox(panel, control);
    if (box == nullptr) {
        return 0;
    }
    const int lineHeight = std::max(1, box->fontMetrics().lineSpacing());
    return std::max(1, box->viewport()->height() / lineHeight);
}

void UiTextBoxSetStyler(int panel, int control, UiLineStyler styler) {
    if (UiQtTextBox(panel, control) != nullptr) {
        UiQtCtrlFind(panel, control)->styler = styler;
    }
}

// The style a line was drawn with rides on its block as the block's user state.
UiLineStyle UiTextBoxLineStyle(int panel, int control, int index) {
    QPlainTextEdit* box = UiQtTextBox(panel, control);
    if (box == nullptr || index < 0 || index >= UiQtLineCount(box->document())) {
        return UI_LINE_NORMAL;
    }
    const int state = box->document()->findBlockByNumber(index).userState();
    return state > 0 ? static_cast<UiLineStyle>(state) : UI_LINE_NORMAL;
}

namespace {

QTextCharFormat UiQtLineFormat(UiLineStyle style) {
    QTextCharFormat format;
    switch (style) {
        case UI_LINE_NORMAL:
            break;
        case UI_LINE_ERROR:
            format.setForeground(QColor(0xC0, 0x00, 0x00));
            break;
        case UI_LINE_RESULT_OK:
            format.setForeground(QColor(0x00, 0x80, 0x00));
            format.setFontWeight(QFont::Bold);
            break;
        case UI_LINE_RESULT_FAILED:
            format.setForeground(QColor(0xC0, 0x00, 0x00));
            format.setFontWeight(QFont::Bold);
            break;
        case UI_LINE_RESULT_STOPPED:
            format.setForeground(QColor(0xB0, 0x60, 0x00));
            format.setFontWeight(QFont::Bold);
            break;
    }
    return format;
}

// Draws the lines from block first to the end as the styler decides: the whole line, since the
// text just appended to it came in plain.
void UiQtStyleBlocks(QTextDocument* document, int first, UiLineStyler styler) {
    for (QTextBlock block = document->findBlockByNumber(first); block.isValid(); block = block.next()) {
        const UiLineStyle style = block.length() > 1 ? styler(UiQtStd(block.text())) : UI_LINE_NORMAL;
        block.setUserState(static_cast<int>(style));
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.setCharFormat(UiQtLineFormat(style));
    }
}

QPlainTextEdit* UiQtTextBox(int panel, int control) {
    UiQtCtrl* ctrl = UiQtCtrlFind(panel, control);
    if (ctrl == nullptr || ctrl->kind != UI_CTRL_TEXTBOX) {
        return nullptr;
    }
    return static_cast<QPlainTextEdit*>(ctrl->widget);
}

int UiQtLineCount(const QTextDocument* document) {
    const int blocks = document->blockCount();
    return document->lastBlock().length() <= 1 ? blocks - 1 : blocks;
}

}  // namespace
