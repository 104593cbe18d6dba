// Takes the main window's pictures for the user guide: the real GUI on the offscreen platform
// against the in-process simulated node 17, driven tick by tick, so every run gives the same
// pictures (but for the "FW FLASH: n seconds" lines, which the run takes from the wall clock).
// Usage: tessaron-screenshots [FOLDER] (default docs/images).

#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <cstdio>
#include <string>
#include <vector>

#include "comqueue/cq_handler.h"
#include "cycle/mcycle.h"
#include "firmware/fw_writer.h"
#include "hmi/hmi_queue.h"
#include "platform/serial.h"
#include "platform/serial_link.h"
#include "shell/shell_command_layer.h"
#include "shell/shell_main.h"
#include "shell/shell_panels.h"
#include "sim/sim_node.h"
#include "ui/qt/ui_qt_internal.h"
#include "ui/ui_operator.h"

namespace {

constexpr int SHOT_WIDTH = 1060;  // the main window's opening size
constexpr int SHOT_HEIGHT = 748;
constexpr int SHOT_SMALL_WIDTH = 1024;
constexpr int SHOT_SMALL_HEIGHT = 640;
constexpr int SHOT_MAX_TICKS = 2'000'000;

const char* const shotCpuNames[3] = {"ZQ1-M300", "ZQ1_N060", "VY5_M060"};

// One tick of both timers: the cycle, then the line queue, bar, status line and title.
void Tick() {
    McycleTick();
    UiFireCtrlEvent(ShellPanelMain(), TXT_TIMER, EVENT_TIMER_TICK);
}

bool TickUntilIdle() {
    for (int i = 0; i < SHOT_MAX_TICKS; ++i) {
        Tick();
        if (McycleIsIdle() && !UiGetWaitCursor() && HmiQueuedLines() == 0) {
            Tick();
            return true;
        }
    }
    return false;
}

bool TickUntilProgress(int percent) {
    for (int i = 0; i < SHOT_MAX_TICKS; ++i) {
        Tick();
        if (UiGetCtrlInt(ShellPanelMain(), PROGRESS_RUN) >= percent) {
            return true;
        }
    }
    return false;
}

bool Shot(const QString& folder, const char* name) {
    QWidget* window = UiQtPanelWindow(ShellPanelMain());
    // The ring names the device behind COM1 (relabelled at every connect), which differs from
    // one computer to the next; here the port leads to the in-process node.
    UiSetRingItemLabel(ShellPanelMain(), RING_CONNECT, 1, "COM1   simulated node 17");
    QCoreApplication::sendPostedEvents();  // layouts, not timers
    // The log's view follows new lines; after a resize it is put back to the end.
    if (auto* log = dynamic_cast<QPlainTextEdit*>(UiQtCtrlWidget(ShellPanelMain(), TXT_LOG))) {
        log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum());
    }
    const QString path = QDir(folder).filePath(QString::fromLatin1(name));
    const bool saved = window->grab().save(path);
    std::printf("%s %s\n", saved ? "saved" : "NOT saved", UiQtStd(path).c_str());
    return saved;
}

// The demo container: one image per CPU, firmware P0281-nn (or another firmware number).
std::string WriteDemoContainer(const std::string& path, uint16_t minor, uint16_t major = 281) {
    FwContainerSpec container;
    for (int i = 0; i < 3; ++i) {
        container.images.push_back(FwWriteImage(
            FwDemoImageSpec(shotCpuNames[i], major, minor, 0x6000, static_cast<uint32_t>(i + 1), 0x8000)));
    }
    const std::vector<uint8_t> bytes = FwWriteContainer(container);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return std::string();
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

void Click(int control) {
    if (auto* button = dynamic_cast<QPushButton*>(UiQtCtrlWidget(ShellPanelMain(), control))) {
        button->click();
    }
}

bool Fail(const char* what) {
    std::fprintf(stderr, "tessaron-screenshots: %s\n", what);
    return false;
}

bool TakeShots(const QString& folder, const std::string& work) {
    SerLink link;
    SerLinkInit(link, CqTimerGetCurrentTime);
    SimNodeConfig config = SimDefaultConfig(3);
    config.ubNodeNo = 17;
    for (int i = 0; i < 3; ++i) {
        SimCpuSetName(config.cpu[i], shotCpuNames[i]);
    }
    SimNodePtr node = SimNodeCreate(config);
    // The CPUs run the previous firmware, as a unit from the line would.
    const std::string previous = WriteDemoContainer(work + "/previous.fct", 2);
    std::string problem;
    if (previous.empty() || SimNodePreloadFile(*node, previous.c_str(), &problem) != 3) {
        return Fail(("the node could not be preloaded: " + problem).c_str());
    }
    std::remove(previous.c_str());
    SimNodeAttachLink(*node, link);
    SerAttachLink(1, &link);
    // The second CPU refuses to be programmed in the first run, which fails there.
    SimFaults faults;
    faults.cpu[1].udProgFailAt = 1;
    faults.cpu[1].udProgFailTimes = 100000;
    SimNodeSetFaults(*node, faults);

    QWidget* window = UiQtPanelWindow(ShellPanelMain());
    window->resize(SHOT_WIDTH, SHOT_HEIGHT);
    auto* nodeField = dynamic_cast<QLineEdit*>(UiQtCtrlWidget(ShellPanelMain(), STR_NODE_NO));
    auto* ring = dynamic_cast<QComboBox*>(UiQtCtrlWidget(ShellPanelMain(), RING_CONNECT));
    if (nodeField == nullptr || ring == nullptr) {
        return Fail("no node field or connection ring");
    }
    nodeField->setText(QStringLiteral("17"));
    emit nodeField->editingFinished();
    const int com1 = ring->findData(1);
    ring->setCurrentIndex(com1);
    emit ring->activated(com1);
    if (!TickUntilIdle() || !McycleIsConnected()) {
        return Fail("the connect did not succeed");
    }
    bool saved = Shot(folder, "gui-connected.png");

    const std::string container = WriteDemoContainer(work + "/demo.fct", 3);
    ShellCmdOpenFirmware(container);
    if (!McycleFirmwareReady()) {
        return Fail("the demo container did not open");
    }
    Click(CMD_FLASH_ALL);
    if (!TickUntilIdle()) {
        return Fail("the failing run did not end");
    }
    saved = Shot(folder, "gui-failed.png") && saved;

    // A failed run drops the connection: connect again, without the fault.
    SimNodeSetFaults(*node, SimFaults{});
    UiTextBoxClear(ShellPanelMain(), TXT_LOG);
    ring->setCurrentIndex(com1);
    emit ring->activated(com1);
    if (!TickUntilIdle() || !McycleIsConnected()) {
        return Fail("the second connect did not succeed");
    }
    ShellCmdOpenFirmware(container);
    Click(CMD_FLASH_ALL);
    if (!TickUntilProgress(50)) {
        return Fail("the run did not get half-way");
    }
    saved = Shot(folder, "gui-flashing.png") && saved;
    if (!TickUntilIdle()) {
        return Fail("the run did not end");
    }
    saved = Shot(folder, "gui-flashed.png") && saved;

    // A file for the other variant: refused at open, the bar red with the cause.
    const std::string other = WriteDemoContainer(work + "/P0282-01.fct", 1, 282);
    ShellCmdOpenFirmware(other);
    if (!TickUntilIdle()) {
        return Fail("the refused file's lines did not reach the window");
    }
    saved = Shot(folder, "gui-refused.png") && saved;
    std::remove(other.c_str());

    // A newer file, stopped while the second CPU is programmed.
    const std::string newer = WriteDemoContainer(work + "/P0281-04.fct", 4);
    ShellCmdOpenFirmware(newer);
    Click(CMD_FLASH_ALL);
    bool stopped = false;
    for (int i = 0; i < SHOT_MAX_TICKS && !stopped; ++i) {
        Tick();
        if (UiGetProgressShownText(ShellPanelMain(), PROGRESS_RUN).rfind("ZQ1_N060: programming", 0) == 0) {
            Click(CMD_STOP);
            stopped = true;
        }
    }
    if (!stopped || !TickUntilIdle()) {
        return Fail("the run to be stopped did not get to its second CPU or did not end");
    }
    saved = Shot(folder, "gui-stopped.png") && saved;
    std::remove(newer.c_str());

    // Connect again in one step, then reset the node.
    UiTextBoxClear(ShellPanelMain(), TXT_LOG);
    Click(CMD_CONNECT);
    if (!TickUntilIdle() || !McycleIsConnected()) {
        return Fail("the connect after the stop did not succeed");
    }
    Click(CMD_TARGET_RESET);
    if (!TickUntilIdle()) {
        return Fail("the reset did not end");
    }
    saved = Shot(folder, "gui-reset.png") && saved;

    window->resize(SHOT_SMALL_WIDTH, SHOT_SMALL_HEIGHT);
    saved = Shot(folder, "gui-small-screen.png") && saved;

    SerAttachLink(1, nullptr);
    SimNodeDetachLink(*node, link);
    std::remove(container.c_str());
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    // --convert IN OUT: a picture taken elsewhere (the Windows window's, a PPM) saved as PNG.
    if (argc == 4 && std::string(argv[1]) == "--convert") {
        const QImage image(QString::fromLocal8Bit(argv[2]));
        const bool saved = !image.isNull() && image.save(QString::fromLocal8Bit(argv[3]));
        std::printf("%s %s\n", saved ? "saved" : "NOT saved", argv[3]);
        return saved ? 0 : 1;
    }
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/images");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    char work[] = "/tmp/tessaron-shots-XXXXXX";
    if (mkdtemp(work) == nullptr) {
        return Fail("no working folder"), 1;
    }
    static char program[] = "tessaron";
    static char* shellArgv[] = {program, nullptr};
    int shellArgc = 1;
    if (ShellStartUp(shellArgc, shellArgv, false) != SHELL_STARTED) {
        return Fail("the GUI did not start"), 1;
    }
    if (auto* accept = dynamic_cast<QPushButton*>(UiQtCtrlWidget(ShellPanelIntro(), INTRO_CMD_ACCEPT))) {
        accept->click();
    }
    const bool ok = TakeShots(folder, work);
    rmdir(work);
    return ok ? 0 : 1;
}
