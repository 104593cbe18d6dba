// The search field of a text box: opened by the box's key over its top-right corner, Enter finds
// the next match (from the top again after the last) and marks every match, Esc closes it. The
// field and its count are siblings of the box, above it.

#include "ui/win32/ui_win32_internal.h"
// After windows.h, which they need.
#include <commdlg.h>
#include <richedit.h>

namespace {

constexpr int UI_WIN32_SEARCH_WIDTH = 260;  // resource pixels
constexpr int UI_WIN32_SEARCH_MARGIN = 4;
constexpr int UI_WIN32_SEARCH_ARROWS = 17;   // the box's scroll bar, left free
constexpr int UI_WIN32_SEARCH_MARKS = 2000;  // matches marked at most, so a huge log stays quick
constexpr COLORREF UI_WIN32_MARK_COLOUR = RGB(0xFF, 0xE0, 0x60);

LRESULT CALLBACK UiWin32SearchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                   DWORD_PTR tag);
int UiWin32MarkAll(UiWin32Ctrl& ctrl, const std::wstring& what);
void UiWin32Unmark(UiWin32Ctrl& ctrl);
void UiWin32ShowCount(UiWin32Ctrl& ctrl, int count);

}  // namespace

// Builds the field and its count for a box that has a search key. A box without a key gets
// neither, so UiWin32SearchOpen, UiWin32SearchPlace and UiWin32SearchIsOpen test box.search for
// null. Both windows start hidden, without WS_VISIBLE, at a token size.
void UiWin32SearchMake(UiWin32Panel& panel, UiWin32Ctrl& ctrl) {
    if (ctrl.shortcut.vk == 0) {
        return;
    }
    UiWin32TextBox& box = *ctrl.box;
    box.search = CreateWindowExW(WS_EX_CLIENTEDGE, WC_EDITW, L"", WS_CHILD | WS_CLIPSIBLINGS | ES_AUTOHSCROLL,
                                 0, 0, 10, 10, panel.window, nullptr, UiWin32().instance, nullptr);
    box.searchCount = CreateWindowExW(0, WC_STATICW, L"", WS_CHILD | WS_CLIPSIBLINGS | SS_LEFT | SS_NOPREFIX,
                                      0, 0, 10, 10, panel.window, nullptr, UiWin32().instance, nullptr);
    SendMessageW(box.search, EM_SETCUEBANNER, TRUE,
                 reinterpret_cast<LPARAM>(L"Find (Enter: next, Esc: close)"));
    // The tag carries the panel's handle and the control's id. UiWin32SearchProc looks the control
    // up from them when Enter or Esc comes, so it keeps no pointer that could outlive the record.
    const DWORD_PTR tag = UiWin32Tag(panel.handle, ctrl.id);
    for (HWND part : {box.search, box.searchCount}) {
        SetPropW(part, UI_WIN32_TAG_PROPERTY, reinterpret_cast<HANDLE>(tag));
    }
    SetWindowSubclass(box.search, UiWin32SearchProc, 2, tag);
}

void UiWin32SearchOpen(int panel, UiWin32Ctrl& ctrl) {
    UiWin32Panel* owner = UiWin32PanelFind(panel);
    UiWin32TextBox& box = *ctrl.box;
    if (owner == nullptr || box.search == nullptr || !IsWindowVisible(ctrl.hwnd)) {
        return;
    }
    // Shown before it is placed, because UiWin32SearchPlace returns at once while the field is not
    // visible.
    ShowWindow(box.search, SW_SHOW);
    UiWin32SearchPlace(*owner, ctrl);
    SetFocus(box.search);
    // The text of the last search is still in the field. Selected whole, it is replaced by typing
    // or searched again with Enter.
    SendMessageW(box.search, EM_SETSEL, 0, -1);
}

// Needs a control with a box. The box's selection survives the unmarking, so the match found last
// is still selected when the focus returns.
void UiWin32SearchClose(UiWin32Ctrl& ctrl) {
    UiWin32TextBox& box = *ctrl.box;
    ShowWindow(box.search, SW_HIDE);
    ShowWindow(box.searchCount, SW_HIDE);
    box.searchStatus.clear();  // a closed field says nothing of its last search
    UiWin32Unmark(ctrl);
    SetFocus(ctrl.hwnd);
}

bool UiWin32SearchIsOpen(const UiWin32Ctrl& ctrl) {
    // IsWindowVisible also looks at the parents, so a field shown in a hidden panel does not count
    // as open.
    return ctrl.box && ctrl.box->search != nullptr && IsWindowVisible(ctrl.box->search);
}

// The next match after the selection, else the first from the top; then every match marked.
void UiWin32SearchNext(UiWin32Ctrl& ctrl) {
    UiWin32TextBoxFlush(ctrl);
    const std::wstring what = UiWin32Wide(UiWin32WindowText(ctrl.box->search));
    if (what.empty()) {
        return;
    }
    // Selection and top line are read first, because UiWin32MarkAll moves the selection through
    // the matches and may scroll the box.
    CHARRANGE selection{};
    SendMessageW(ctrl.hwnd, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    const LRESULT firstVisible = SendMessageW(ctrl.hwnd, EM_GETFIRSTVISIBLELINE, 0, 0);
    FINDTEXTEXW find{};
    find.lpstrText = what.c_str();
    // Starting at the selection's end steps over the match selected last time: with characters 10
    // to 14 selected, the search begins at 14. A cpMax of -1 means the end of the text. Without
    // FR_MATCHCASE, case does not count.
    find.chrg = CHARRANGE{selection.cpMax, -1};
    LRESULT found = SendMessageW(ctrl.hwnd, EM_FINDTEXTEXW, FR_DOWN, reinterpret_cast<LPARAM>(&find));
    if (found < 0) {
        // The second try covers the whole text, not just the part before the selection, so a sole
        // match that is already selected is found again.
        find.chrg = CHARRANGE{0, -1};
        found = SendMessageW(ctrl.hwnd, EM_FINDTEXTEXW, FR_DOWN, reinterpret_cast<LPARAM>(&find));
    }
    // Marking has to come before the match is selected, or the selection would end up on the last
    // marked match. The range in find.chrgText stays right, since colouring moves no characters.
    const int count = UiWin32MarkAll(ctrl, what);
    if (found >= 0) {
        SendMessageW(ctrl.hwnd, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&find.chrgText));
        SendMessageW(ctrl.hwnd, EM_SCROLLCARET, 0, 0);
    } else {
        // Nothing found: the log stays where it was.
        SendMessageW(ctrl.hwnd, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&selection));
        const LRESULT now = SendMessageW(ctrl.hwnd, EM_GETFIRSTVISIBLELINE, 0, 0);
        SendMessageW(ctrl.hwnd, EM_LINESCROLL, 0, firstVisible - now);
    }
    UiWin32ShowCount(ctrl, count);
}

void UiWin32SearchPlace(UiWin32Panel& panel, UiWin32Ctrl& ctrl) {
    UiWin32TextBox& box = *ctrl.box;
    if (box.search == nullptr || !IsWindowVisible(box.search)) {
        return;
    }
    const UINT dpi = panel.dpi;
    RECT area;
    GetWindowRect(ctrl.hwnd, &area);
    // The field is a child of the panel, so the box's screen rectangle is turned into the panel's
    // client coordinates. The RECT is passed as two points.
    MapWindowPoints(nullptr, panel.window, reinterpret_cast<POINT*>(&area), 2);
    const int margin = UiWin32Scale(UI_WIN32_SEARCH_MARGIN, dpi);
    // The field is aligned to the right and takes at most half the box. With unscaled sizes, a box
    // from x = 100 to 500 gives right = 500 - 17 - 4 = 479 and width = min(260, 200) = 200, so the
    // field starts at 279.
    const int right = area.right - UiWin32Scale(UI_WIN32_SEARCH_ARROWS, dpi) - margin;
    const int width =
        std::min(UiWin32Scale(UI_WIN32_SEARCH_WIDTH, dpi), static_cast<int>(area.right - area.left) / 2);
    const int height = panel.fontHeight + UiWin32Scale(10, dpi);
    SetWindowPos(box.search, HWND_TOP, right - width, area.top + margin, width, height, SWP_NOACTIVATE);
    // The count is placed along with the field even while hidden; UiWin32ShowCount later shows it
    // without moving it.
    SetWindowPos(box.searchCount, HWND_TOP, right - width, area.top + margin + height, width,
                 panel.fontHeight + UiWin32Scale(4, dpi), SWP_NOACTIVATE);
}

// What the count shows in red: nothing was found.
bool UiWin32SearchFailed(const UiWin32Ctrl& ctrl) {
    // Compares with the very text UiWin32ShowCount stores, so the two literals must change
    // together.
    return ctrl.box && ctrl.box->searchStatus == "not found";
}

namespace {

// Enter finds the next match, Esc closes; the field wants both keys before the dialog keys do.
LRESULT CALLBACK UiWin32SearchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                   DWORD_PTR tag) {
    int panel = 0;
    int control = 0;
    UiWin32Untag(tag, panel, control);
    switch (message) {
        case WM_GETDLGCODE:
            return DefSubclassProc(window, message, wParam, lParam) | DLGC_WANTALLKEYS;
        case WM_KEYDOWN:
            if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
                if (UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control)) {
                    if (wParam == VK_RETURN) {
                        UiWin32SearchNext(*ctrl);
                    } else {
                        UiWin32SearchClose(*ctrl);
                    }
                }
                // Both keys are swallowed even when the control is no longer found.
                return 0;
            }
            break;
        case WM_CHAR:
            if (wParam == L'\r' || wParam == 0x1B) {
                return 0;  // no beep for the keys taken above
            }
            break;
        case WM_NCDESTROY:
            // A subclass has to be taken off before its window is gone. The message still goes on
            // to the edit control below.
            RemoveWindowSubclass(window, UiWin32SearchProc, id);
            break;
        default:
            break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

int UiWin32MarkAll(UiWin32Ctrl& ctrl, const std::wstring& what) {
    // The old marks go first, or matches of the previous text would stay coloured beside the new
    // ones.
    UiWin32Unmark(ctrl);
    CHARFORMAT2W mark{};
    mark.cbSize = sizeof(mark);
    // The mask limits the change to the background, so the text keeps its own colour and font.
    mark.dwMask = CFM_BACKCOLOR;
    mark.crBackColor = UI_WIN32_MARK_COLOUR;
    FINDTEXTEXW find{};
    find.lpstrText = what.c_str();
    find.chrg = CHARRANGE{0, -1};
    int count = 0;
    while (count < UI_WIN32_SEARCH_MARKS &&
           SendMessageW(ctrl.hwnd, EM_FINDTEXTEXW, FR_DOWN, reinterpret_cast<LPARAM>(&find)) >= 0) {
        SendMessageW(ctrl.hwnd, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&find.chrgText));
        SendMessageW(ctrl.hwnd, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&mark));
        ++count;
        // Goes on at the match's end, but at least one character past its start, so that the loop
        // moves forward even on an empty range. A match at 10 to 14 continues at 14, so matches do
        // not overlap.
        find.chrg.cpMin = std::max(find.chrgText.cpMax, find.chrgText.cpMin + 1);
    }
    // Tells UiWin32Unmark whether there is anything to clear.
    ctrl.box->searchMarks = count > 0;
    InvalidateRect(ctrl.hwnd, nullptr, TRUE);
    return count;
}

void UiWin32Unmark(UiWin32Ctrl& ctrl) {
    // Spares a box without marks the formatting of its whole text.
    if (!ctrl.box->searchMarks) {
        return;
    }
    CHARRANGE selection{};
    SendMessageW(ctrl.hwnd, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    CHARFORMAT2W plain{};
    plain.cbSize = sizeof(plain);
    plain.dwMask = CFM_BACKCOLOR;
    plain.dwEffects = CFE_AUTOBACKCOLOR;
    // The marks' places are not recorded, so the whole text gets the automatic background back.
    // This needs everything selected for a moment, hence the saved and restored selection.
    SendMessageW(ctrl.hwnd, EM_SETSEL, 0, -1);
    SendMessageW(ctrl.hwnd, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&plain));
    SendMessageW(ctrl.hwnd, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    InvalidateRect(ctrl.hwnd, nullptr, TRUE);
    ctrl.box->searchMarks = false;
}

// "3 matches", "1 match", "not found" (red) under the field; 2000 or more are counted as such.
void UiWin32ShowCount(UiWin32Ctrl& ctrl, int count) {
    UiWin32TextBox& box = *ctrl.box;
    if (count == 0) {
        box.searchStatus = "not found";
    } else {
        box.searchStatus = std::to_string(count) + (count >= UI_WIN32_SEARCH_MARKS ? "+" : "") +
                           (count == 1 ? " match" : " matches");
    }
    SetWindowTextW(box.searchCount, UiWin32Wide(box.searchStatus).c_str());
    ShowWindow(box.searchCount, SW_SHOW);
    // Only the stacking order changes: the zeros are ignored because of SWP_NOMOVE and SWP_NOSIZE.
    SetWindowPos(box.searchCount, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    InvalidateRect(box.searchCount, nullptr, TRUE);
}

}  // namespace
