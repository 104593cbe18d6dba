/*
 * Keeps the node number and the gateway address in step between the main panel's fields and the
 * settings record. Typed node text is parsed before it reaches the record; the text itself is kept
 * even when refused, so that a later message can quote it. The gateway lives in a local copy that
 * is changed first and then written to the record whole, which lets the start step restore an
 * address after the record was cleared.
 */
#include "shell/shell_fields.h"

#include <algorithm>
#include <string>

#include "records/rec_node_no.h"
#include "records/rec_user_data.h"
#include "shell/shell_internal.h"
#include "shell/shell_panels.h"
#include "ui/ui.h"

namespace {

constexpr int SHELL_GATEWAY_FIELDS[4] = {NUM_IP_1, NUM_IP_2, NUM_IP_3, NUM_IP_4};

std::string shellNodeText = "0";
// The address the fields show; the record gets it again after the cycle's start-up cleared it.
uint8_t shellGateway[4] = {SHELL_DEFAULT_GATEWAY[0], SHELL_DEFAULT_GATEWAY[1], SHELL_DEFAULT_GATEWAY[2],
                           SHELL_DEFAULT_GATEWAY[3]};

}  // namespace

void ShellFieldsSetNodeNo(uint8_t node) {
    shellNodeText = std::to_string(node);
    UiSetCtrlString(panelMain, STR_NODE_NO, shellNodeText);
    RecSettingsSetNodeNo(node);
    ShellFieldsMarkNode(false);
}

bool ShellFieldsTakeNodeText(const std::string& text) {
    shellNodeText = text;
    uint8_t node = 0;
    if (RecParseNodeNo(text, node)) {
        RecSettingsSetNodeNo(node);
        ShellFieldsMarkNode(false);
        return true;
    }
    // Node 0 lies outside 1..247, so ShellCmdConnect refuses to open a connection until a valid
    // number is entered.
    RecSettingsSetNodeNo(0);
    ShellFieldsMarkNode(true);
    UiTextBoxAppend(
        panelMain, TXT_LOG,
        "CONNECT: node number \"" + text + "\" refused: enter 1..247, decimal or 0x hexadecimal\n");
    return false;
}

const std::string& ShellFieldsNodeText() {
    return shellNodeText;
}

void ShellFieldsMarkNode(bool refused) {
    UiSetCtrlBackground(panelMain, STR_NODE_NO, refused ? UI_RGB_RED : UI_RGB_WHITE);
}

void ShellFieldsSetGateway(const uint8_t (&ip)[4]) {
    for (int i = 0; i < 4; ++i) {
        shellGateway[i] = ip[i];
    }
    for (int i = 3; i >= 0; --i) {  // the first field last, as the settings file always did
        UiSetCtrlInt(panelMain, SHELL_GATEWAY_FIELDS[i], ip[i]);
    }
    RecSettingsSetGatewayIp(shellGateway);
}

void ShellFieldsTakeGatewayPart(int control, int value) {
    for (int i = 0; i < 4; ++i) {
        if (SHELL_GATEWAY_FIELDS[i] == control) {
            // Clamped before the cast: 300 becomes 255, where the cast alone would wrap it to 44.
            shellGateway[i] = static_cast<uint8_t>(std::clamp(value, 0, 255));
        }
    }
    RecSettingsSetGatewayIp(shellGateway);
}

void ShellFieldsLoaded() {
    // The text is only remembered here, not parsed, so the record's node does not change.
    shellNodeText = UiGetCtrlString(panelMain, STR_NODE_NO);
    ShellFieldsSetGateway(SHELL_DEFAULT_GATEWAY);
}

void ShellFieldsStart() {
    RecSettingsSetGatewayIp(shellGateway);
    RecSettingsSetNodeNo(0);
}

std::string ShellFieldsGatewayText() {
    const UserDataRecord& settings = RecSettings();
    std::string text;
    for (int i = 0; i < 4; ++i) {
        text += std::to_string(settings.ubGatewayIp[i]) + (i < 3 ? "." : "");
    }
    return text;
}
