// Values, dimming and colours of single controls, and events delivered by hand.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include "ui/qt/ui_qt_internal.h"

namespace {

QPalette::ColorRole UiQtBackgroundRole(UiCtrlKind kind);

}  // namespace

void UiSetCtrlDimmed(int panel, int control, bool dimmed) {
    UiQtCtrl* ctrl = UiQtCtrlFind(panel, control);
    // An unchanged state ends the call here, so dimming twice does not stop a timer twice, and
    // undimming a running one does not start it again.
    if (ctrl == nullptr || ctrl->dimmed == dimmed) {
        return;
    }
    ctrl->dimmed = dimmed;
    // Timers are built without a widget, so this branch has to return before the widget lines
    // below.
    if (ctrl->kind == UI_CTRL_TIMER) {
        if (dimmed) {
            UiQtTimerStop(*ctrl);
        } else {
            UiQtTimerStart(*ctrl);
        }
        return;
    }
    ctrl->widget->setEnabled(!dimmed);
    if (ctrl->caption != nullptr) {
        ctrl->caption->setEnabled(!dimmed);
    }
}

bool UiIsCtrlDimmed(int panel, int control) {
    UiQtCtrl* ctrl = UiQtCtrlFind(panel, control);
    // Answers from the stored flag, which also covers timers; Qt's own enabled state would read
    // false as well when just the parent is disabled. An unknown control counts as not dimmed.
    return ctrl != nullptr && ctrl->dimmed;
}

// Setting a value never produces a commit: only the operator commits.
void UiSetCtrlInt(int panel, int control, int value) {
    UiQtCtrl* ctrl = UiQtCtrlFind(panel, control);
    if (ctrl == nullptr || ctrl->widget == nullptr) {
        return;
    }
    // Needed above all for numerics: their commit hangs on valueChanged, which setValue emits.
    // Rings and switches commit on activated and clicked, which come only from the user.
    const QSignalBlocker quiet(ctrl->widget);
    switch (ctrl->kind) {
        case UI_CTRL_NUMERIC:
            // The spin box clamps to its range: with 0 to 100, a value of 150 becomes 100.
            static_cast<QSpinBox*>(ctrl->widget)->setValue(value);
            break;
        case UI_CTRL_RING: {
            auto* combo = static_cast<QComboBox*>(ctrl->widget);
            // The value is an item's data, not its position: with items valued 10, 20 and 40, a
            // value of 20 selects index 1. A value no item carries leaves the choice as it was.
            const int index = combo->findData(value);
            if (index >= 0) {
                combo->setCurrentIndex(index);
            }
            break;
        }
        case UI_CTRL_SWITCH:
            static_cast<QCheckBox*>(ctrl->widget)->setChecked(value != 0);
            break;
        case UI_CTRL_PROGRESS:
            // Unlike a numeric, a progress bar ignores a value outside its range: at 0 to 100, a
            // value of 150 leaves the bar where it stood.
            static_cast<QProgressBar*>(ctrl->widget)->setValue(value);
            break;
        case UI_CTRL_BUTTON:
        case UI_CTRL_STRING:
        case UI_CTRL_TEXTBOX:
        case UI_CTRL_TABLE:
        case UI_CTRL_TIMER:
        case UI_CTRL_LABEL:
            break;
    }
}

int UiGetCtrlInt(int panel, int control) {
    UiQtCtrl* ctrl = UiQtCtrlFind(panel, control);
    if (ctrl == nullptr || ctrl->widget == nullptr) {
        return 0;
    }
    switch (ctrl->kind) {
        case UI_CTRL_NUMERIC:
            return static_cast<QSpinBox*>(ctrl->widget)->value();
        case UI_CTRL_RING:
            // A ring without a current item has no data and gives 0, the same as an item whose
            // value is 0.
            return static_cast<QComboBox*>(ctrl->widget)->currentData().toInt();
        case UI_CTRL_SWITCH:
            return static_cast<QCheckBox*>(ctrl->widget)->isChecked() ? 1 : 0;
        case UI_CTRL_PROGRESS:
            return static_cast<QProgressBar*>(ctrl->widget)->value();
        case UI_CTRL_BUTTON:
        case UI_CTRL_STRING:
        case UI_CTRL_TEXTBOX:
        case UI_CTRL_TABLE:
        case UI_CTRL_TIMER:
        case UI_CTRL_LABEL:
            break;
    }
    return 0;
}

void UiSetCtrlString(int panel, int control, const std::string& text) {
    UiQtCtrl* ctrl = UiQtCtrlFind(panel, control);
    if (ctrl == nullptr || ctrl->widget == nullptr) {
        return;
    }
    const QSignalBlocker quiet(ctrl->widget);
    switch (ctrl->kind) {
        case UI_CTRL_STRING:
            static_cast<QLineEdit*>(ctrl->widget)->setText(UiQtStr(text));
            break;
        case UI_CTRL_LABEL:
            static_cast<QLabel*>(ctrl->widget)->setText(UiQtStr(text));
            break;
        case UI_CTRL_BUTTON:
            static_cast<QPushButton*>(ctrl->widget)->setText(UiQtStr(text));
            break;
        case UI_CTRL_SWITCH:
            static_cast<QCheckBox*>(ctrl->widget)->setText(UiQtStr(text));
            break;
        case UI_CTRL_TEXTBOX:
            // The text box's signals are still blocked while this call runs.
            UiTextBoxAppend(panel, control, text);
            break;
        case UI_CTRL_PROGRESS:
            // The helper is handed only the bar, so the text must be on it as a property before
            // the call. UiGetCtrlString does not read it back and gives an empty string for a
            // progress bar.
            ctrl->widget->setProperty(UI_QT_PROGRESS_TEXT, UiQtStr(text));
            UiQtProgressFormat(*static_cast<QProgressBar*>(ctrl->widget));
            break;
        case UI_CTRL_NUMERIC:
        case UI_CTRL_RING:
        case UI_CTRL_TABLE:
        case UI_CTRL_TIMER:
            break;
    }
}

std::string UiGetCtrlString(int panel, int control) {
    UiQtCtrl* ctrl = UiQtCtrlFind(panel, control);
    if (ctrl == nullptr || ctrl->widget == nullptr) {
        return std::string();
    }
    switch (ctrl->kind) {
        case UI_CTRL_STRING:
            return UiQtStd(static_cast<QLineEdit*>(ctrl->widget)->text());
        case UI_CTRL_LABEL:
            return UiQtStd(static_cast<QLabel*>(ctrl->widget)->text());
        case UI_CTRL_BUTTON:
            return UiQtStd(static_cast<QPushButton*>(ctrl->widget)->text());
        case UI_CTRL_SWITCH:
            return UiQtStd(static_cast<QCheckBox*>(ctrl->widget)->text());
        case UI_CTRL_RING:
            // Gives the label shown, not the item's value; UiGetCtrlInt gives that.
            return UiQtStd(static_cast<QComboBox*>(ctrl->widget)->currentText());
        case UI_CTRL_TEXTBOX:
            return UiQtStd(static_cast<QPlainTextEdit*>(ctrl->widget)->toPlainText());
        case UI_CTRL_NUMERIC:
            return std::to_string(static_cast<QSpinBox*>(ctrl->widget)->value());
        case UI_CTRL_TABLE:
        case UI_CTRL_TIMER:
        case UI_CTRL_PROGRESS:
            break;
    }
    return std::string();
}

void UiSetCtrlBackground(int panel, int control, uint32_t rgb) {
    UiQtCtrl* ctrl = UiQtCtrlFind(panel, control);
    if (ctrl == nullptr || ctrl->widget == nullptr) {
        return;
    }
    // The top byte is dropped before storing, so 0xFF102030 reads back as 0x102030.
    ctrl->background = rgb & 0xFFFFFFu;
    const QPalette::ColorRole role = UiQtBackgroundRole(ctrl->kind);
    // Starts from the widget's present palette, so that its text and other colours survive the
    // change of one role.
    QPalette palette = ctrl->widget->palette();
    palette.setColor(role, QColor::fromRgb(rgb & 0xFFFFFFu));
    ctrl->widget->setPalette(palette);
    // A plain child widget does not paint its Window colour by itself and would let the panel show
    // through.
    if (role == QPalette::Window) {
        ctrl->widget->setAutoFillBackground(true);
    }
}

uint32_t UiGetCtrlBackground(int panel, int control) {
    const UiQtCtrl* ctrl = UiQtCtrlFind(panel, control);
    return ctrl != nullptr ? ctrl->background : UI_RGB_WHITE;
}

// Qt shows a disabled widget's tooltip as well.
void UiSetCtrlTooltip(int panel, int control, const std::string& text) {
    UiQtCtrl* ctrl = UiQtCtrlFind(panel, control);
    if (ctrl != nullptr && ctrl->widget != nullptr) {
        ctrl->widget->setToolTip(UiQtStr(text));
    }
}

void UiSetActiveCtrl(int panel, int control) {
    UiQtCtrl* ctrl = UiQtCtrlFind(panel, control);
    if (ctrl != nullptr && ctrl->widget != nullptr && !ctrl->widget->hasFocus()) {
        // The input filter holds back only the window-activation and pop-up reasons, so focus
        // moved from here still fires EVENT_GOT_FOCUS on numerics, strings and rings.
        ctrl->widget->setFocus(Qt::OtherFocusReason);
    }
}

void UiSetRingItemLabel(int panel, int control, int value, const std::string& label) {
    UiQtCtrl* ctrl = UiQtCtrlFind(panel, control);
    // The kind test makes the cast below valid and also covers the widget, since every ring is
    // built with a combo box.
    if (ctrl == nullptr || ctrl->kind != UI_CTRL_RING) {
        return;
    }
    auto* combo = static_cast<QComboBox*>(ctrl->widget);
    // Finds the first item with this value; if two items share it, the second keeps its label. The
    // current choice does not move.
    const int index = combo->findData(value);
    if (index >= 0) {
        combo->setItemText(index, UiQtStr(label));
    }
}

// Refilling the list is no choice of the operator's, so no commit comes of it.
void UiSetRingItems(int panel, int control, const std::vector<UiRingItem>& items) {
    UiQtCtrl* ctrl = UiQtCtrlFind(panel, control);
    if (ctrl == nullptr || ctrl->kind != UI_CTRL_RING) {
        return;
    }
    auto* combo = static_cast<QComboBox*>(ctrl->widget);
    combo->clear();
    for (const UiRingItem& item : items) {
        combo->addItem(UiQtStr(item.label), item.value);
    }
    // The former choice is not kept: the first item becomes current, and a caller that wants
    // another has to select it afterwards with UiSetCtrlInt. An empty list leaves nothing
    // selected.
    combo->setCurrentIndex(items.empty() ? -1 : 0);
}

// The callback pointer is copied first: the callback may discard the panel that holds it.
int UiFireCtrlEvent(int panel, int control, int event, int eventData1, int eventData2) {
    UiQtCtrl* ctrl = UiQtCtrlFind(panel, control);
    // A missing control or callback gives 0, which the wheel filter takes as not handled; it
    // swallows the wheel event only on 1. Dimming is not looked at, so an event fired by code
    // reaches a dimmed control's callback too.
    if (ctrl == nullptr || ctrl->callback == nullptr) {
        return 0;
    }
    UiCtrlCallback callback = ctrl->callback;
    return callback(panel, control, event, nullptr, eventData1, eventData2);
}

namespace {

// Picks the palette role the kind of widget paints its surface with: Button for push buttons and
// combo boxes, Base for entry fields, text boxes and tables. The rest fall through to Window, for
// which UiSetCtrlBackground also turns on background filling.
QPalette::ColorRole UiQtBackgroundRole(UiCtrlKind kind) {
    switch (kind) {
        case UI_CTRL_BUTTON:
        case UI_CTRL_RING:
            return QPalette::Button;
        case UI_CTRL_NUMERIC:
        case UI_CTRL_STRING:
        case UI_CTRL_TEXTBOX:
        case UI_CTRL_TABLE:
            return QPalette::Base;
        case UI_CTRL_SWITCH:
        case UI_CTRL_LABEL:
        case UI_CTRL_PROGRESS:
        case UI_CTRL_TIMER:
            break;
    }
    return QPalette::Window;
}

}  // namespace
