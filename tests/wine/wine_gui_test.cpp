// The Windows GUI under Wine on a virtual display, driven as an operator drives it: keys and
// clicks through xdotool, the Linux simulated node behind COM8, what the window shows read back
// from the screen, what the node holds from its own account.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/programs.h"

namespace {

using namespace std::chrono_literals;

// A command's standard output, its trailing line end removed; "" when it failed.
std::string Output(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            text.append(buffer, n);
        }
        if (pclose(pipe) != 0) {
            return {};
        }
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// An X server of its own on a free display, gone with the object.
class VirtualDisplay {
public:
    VirtualDisplay() {
        for (int n = 70 + getpid() % 100; n < 400 && pid_ < 0; ++n) {
            if (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0 ||
                access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0) {
                continue;
            }
            name_ = ":" + std::to_string(n);
            const pid_t pid = fork();
            if (pid == 0) {
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                dup2(null, 2);
                execlp("Xvfb", "Xvfb", name_.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                       static_cast<char*>(nullptr));
                _exit(127);
            }
            for (int i = 0; i < 200; ++i) {
                if (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0) {
                    pid_ = pid;
                    break;
                }
                std::this_thread::sleep_for(25ms);
            }
            if (pid_ < 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Up() const { return pid_ > 0; }
    const std::string& Name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// A file as a Windows user names it: Wine shows the Linux root as drive Z:.
std::string WindowsPath(const std::string& path) {
    std::string windows = "Z:" + path;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

// The screen as xwd gives it (ZPixmap, 32 bits a pixel, least significant byte first): enough
// to count the pixels of one colour.
struct Screen {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB

    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // The longest run of this colour on one row of the screen.
    int LongestRun(uint32_t rgb) const {
        int longest = 0;
        for (int y = 0; y < height; ++y) {
            int run = 0;
            for (int x = 0; x < width; ++x) {
                run = At(x, y) == rgb ? run + 1 : 0;
                longest = std::max(longest, run);
            }
        }
        return longest;
    }
    size_t Count(uint32_t rgb) const {
        return static_cast<size_t>(std::count(pixels.begin(), pixels.end(), rgb));
    }
};

uint32_t BigEndian(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    }
    return value;
}

Screen TakeScreen(const std::string& display) {
    const std::string dump = Output("xwd -root -silent -display " + display);
    Screen screen;
    if (dump.size() < 100) {
        return screen;
    }
    const uint32_t headerSize = BigEndian(dump, 0);
    const uint32_t bitsPerPixel = BigEndian(dump, 44);
    const uint32_t bytesPerLine = BigEndian(dump, 48);
    const uint32_t colours = BigEndian(dump, 76);
    const int width = static_cast<int>(BigEndian(dump, 16));
    const int height = static_cast<int>(BigEndian(dump, 20));
    const size_t data = headerSize + colours * 12u;
    // Xvfb's depth 24 comes as 3 or 4 bytes a pixel, blue first.
    const uint32_t bytesPerPixel = bitsPerPixel / 8;
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) ||
        dump.size() < data + static_cast<size_t>(height) * bytesPerLine) {
        return screen;
    }
    screen.width = width;
    screen.height = height;
    screen.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t at =
                data + static_cast<size_t>(y) * bytesPerLine + static_cast<size_t>(x) * bytesPerPixel;
            screen.pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(dump[at + 2]) << 16 |
                                                                static_cast<uint8_t>(dump[at + 1]) << 8 |
                                                                static_cast<uint8_t>(dump[at]);
        }
    }
    return screen;
}

// The colours the window shows a good result in: the bar after a good end, a verified CPU's cell.
constexpr uint32_t kBarGreen = 0x2E9E3E;
constexpr uint32_t kCellGreen = 0x00FF00;
// The bar of a run stopped on purpose.
constexpr uint32_t kBarStopped = 0xE08A00;

class WineGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = "/tmp/tessaron-wine-gui-" + std::to_string(getpid());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        Quit();
        std::filesystem::remove_all(dir_);
        if (!comLink_.empty()) {
            unlink(comLink_.c_str());
        }
    }

    // A prefix of this test's own: its Wine desktop draws on this test's display alone.
    static std::string Prefix() { return std::string(TESSARON_WINE_PREFIX) + "-gui"; }

    void Start(const std::string& display) {
        display_ = display;
        setenv("TESSARON_WINE_DISPLAY", display.c_str(), 1);
        // Wine lists in the registry only the COM ports it made itself, not the prefix's link.
        setenv("TESSARON_COM8", "COM8", 1);
        const std::string log = dir_ + "/wine.out";
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        gui_ = ProgramStart(std::string(TESSARON_SOURCE_DIR) + "/scripts/wine-run.sh",
                            {Prefix(), std::string(TESSARON_WINDOWS_BIN_DIR) + "/tessaron.exe"}, out);
        close(out);
        unsetenv("TESSARON_WINE_DISPLAY");
        unsetenv("TESSARON_COM8");
    }
    void Quit() {
        if (gui_ > 0) {
            kill(gui_, SIGKILL);
            waitpid(gui_, nullptr, 0);
            gui_ = -1;
            std::system(("WINEPREFIX=" + Prefix() + " /usr/lib/wine/wineserver -k 2>/dev/null").c_str());
        }
    }

    std::string Xdotool(const std::string& args) {
        return Output("DISPLAY=" + display_ + " xdotool " + args);
    }

    // The top-level window of this title, once it shows; "" after timeoutSeconds.
    std::string Window(const std::string& title, int timeoutSeconds) {
        for (int i = 0; i < timeoutSeconds * 4; ++i) {
            const std::string found = Xdotool("search --onlyvisible --name '^" + title + "'");
            if (!found.empty()) {
                return found.substr(0, found.find('\n'));
            }
            std::this_thread::sleep_for(250ms);
        }
        return {};
    }

    // A click at (x, y) inside the window's client area, in the panel's pixels (the display
    // has 96 dots an inch, so they are the screen's). Wine draws the frame itself without a window
    // manager: the client area sits within the borders and under the title bar.
    void Click(const std::string& window, int clientWidth, int clientHeight, int x, int y) {
        std::istringstream geometry(Xdotool("getwindowgeometry --shell " + window));
        int left = 0, top = 0, width = 0, height = 0;
        for (std::string line; std::getline(geometry, line);) {
            const auto value = [&](const char* key) {
                return std::atoi(line.substr(std::strlen(key)).c_str());
            };
            if (line.rfind("X=", 0) == 0)
                left = value("X=");
            if (line.rfind("Y=", 0) == 0)
                top = value("Y=");
            if (line.rfind("WIDTH=", 0) == 0)
                width = value("WIDTH=");
            if (line.rfind("HEIGHT=", 0) == 0)
                height = value("HEIGHT=");
        }
        const int border = (width - clientWidth) / 2;
        const int caption = height - clientHeight - border;
        Xdotool("mousemove " + std::to_string(left + border + x) + " " + std::to_string(top + caption + y) +
                " click 1");
    }
    void Keys(const std::string& keys) { Xdotool("key --delay 60 " + keys); }
    void Type(const std::string& text) { Xdotool("type --delay 20 '" + text + "'"); }

    // The window as it shows, frame and title included, as a PPM file (for the user guide).
    bool SaveWindow(const std::string& window, const std::string& path) {
        std::istringstream geometry(Xdotool("getwindowgeometry --shell " + window));
        int left = 0, top = 0, width = 0, height = 0;
        for (std::string line; std::getline(geometry, line);) {
            std::sscanf(line.c_str(), "X=%d", &left);
            std::sscanf(line.c_str(), "Y=%d", &top);
            std::sscanf(line.c_str(), "WIDTH=%d", &width);
            std::sscanf(line.c_str(), "HEIGHT=%d", &height);
        }
        const Screen screen = TakeScreen(display_);
        if (width <= 0 || height <= 0 || left < 0 || top < 0 || left + width > screen.width ||
            top + height > screen.height) {
            return false;
        }
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n";
        for (int y = top; y < top + height; ++y) {
            for (int x = left; x < left + width; ++x) {
                const uint32_t rgb = screen.At(x, y);
                out.put(static_cast<char>(rgb >> 16))
                    .put(static_cast<char>(rgb >> 8))
                    .put(static_cast<char>(rgb));
            }
        }
        return static_cast<bool>(out);
    }

    // Waits until the screen shows the condition; false after timeoutSeconds.
    bool WaitFor(const std::function<bool(const Screen&)>& shown, int timeoutSeconds) {
        for (int i = 0; i < timeoutSeconds * 2; ++i) {
            if (shown(TakeScreen(display_))) {
                return true;
            }
            std::this_thread::sleep_for(500ms);
        }
        return false;
    }

    // The port ring's list opened by a click, COM8 chosen by keys from the list's top, whatever
    // the ring showed; the bar says connected in green.
    void Connect(const std::string& main) {
        Click(main, 1060, 748, 16 + 150, 36 + 14);
        Keys("Home Down Down Down Down Down Down Down Down Return");
        ASSERT_TRUE(WaitFor([](const Screen& s) { return s.LongestRun(kBarGreen) > 300; }, 120))
            << "the bar never said connected";
    }

    // F5, and Yes to the question a blank node brings: whether the file's device is the one.
    bool FlashBlankNode(const std::string& main) {
        Xdotool("windowfocus --sync " + main);
        Keys("F5");
        const std::string question = Window("Blank node", 60);
        if (question.empty()) {
            return false;
        }
        Xdotool("windowfocus --sync " + question);
        Keys("y");
        return true;
    }

    std::string dir_;
    std::string display_;
    std::string comLink_;
    pid_t gui_ = -1;
};

}  // namespace

// Connect on COM8, open the demo file, flash and stop it at once, flash again to the end: every
// CPU verified on the node, the stop in amber and the good end in green on the screen.
TEST_F(WineGuiTest, AnOperatorFlashesTheNodeStopsAFlashAndFlashesAgain) {
    VirtualDisplay display;
    ASSERT_TRUE(display.Up());
    const std::string container = MakeDemoContainer(dir_ + "/files");
    ASSERT_FALSE(container.empty());
    // The first CPU's erase takes 8 s longer, so the STOP surely comes while the flash runs.
    SimProgram sim({"--node", "17", "--cpu", "ZQ1-M300", "--cpu", "ZQ1_N060", "--cpu", "VY5_M060",
                    "--slow-erase", "0:8000", "--dump"});
    ASSERT_FALSE(sim.Device().empty());
    // The prefix is booted (a minute the first time) before the program's own start.
    RunProgram(std::string(TESSARON_SOURCE_DIR) + "/scripts/wine-run.sh",
               {Prefix(), std::string(TESSARON_WINDOWS_BIN_DIR) + "/tessaron-mkfw.exe", "--help"}, 600);
    comLink_ = Prefix() + "/dosdevices/com8";
    unlink(comLink_.c_str());
    ASSERT_EQ(symlink(sim.Device().c_str(), comLink_.c_str()), 0);

    Start(display.Name());
    const std::string terms = Window("Terms of use", 120);
    ASSERT_FALSE(terms.empty()) << ProgramReadText(dir_ + "/wine.out");
    Click(terms, 640, 300, 454 + 85, 244 + 15);  // ACCEPT
    const std::string main = Window("Quendrix", 30);
    ASSERT_FALSE(main.empty());

    // A first start has no node number: 17 typed in, then COM8 chosen.
    Click(main, 1060, 748, 136 + 29, 72 + 13);
    Keys("ctrl+a");
    Type("17");
    Keys("Tab");
    Connect(main);

    Xdotool("windowfocus --sync " + main);
    Keys("ctrl+o");
    ASSERT_FALSE(Window("Select File", 20).empty());
    std::this_thread::sleep_for(500ms);
    Keys("ctrl+a");
    Type(WindowsPath(container));
    Keys("Return");
    std::this_thread::sleep_for(2s);

    // STOP while the first CPU erases. The button takes clicks only once the run has started,
    // which the screen does not show at once: clicked until the bar shows the stopped run.
    ASSERT_TRUE(FlashBlankNode(main)) << "no question for the blank node";
    bool stopped = false;
    for (int i = 0; i < 30 && !stopped; ++i) {
        Click(main, 1060, 748, 16 + 75, 408 + 15);
        stopped = WaitFor([](const Screen& s) { return s.LongestRun(kBarStopped) > 300; }, 1);
    }
    EXPECT_TRUE(stopped) << "the bar never showed the stopped run";

    // A stop drops the connection: the operator connects again and flashes to the end (the node
    // is still blank: its first CPU's application was erased).
    Connect(main);
    ASSERT_TRUE(FlashBlankNode(main)) << "no question for the blank node";
    EXPECT_TRUE(WaitFor(
        [](const Screen& s) { return s.LongestRun(kBarGreen) > 300 && s.Count(kCellGreen) > 3000; }, 300))
        << "the window never showed the good end in green";
    // scripts/screenshots.sh takes the user guide's picture of the Windows window here.
    if (const char* pictures = std::getenv("TESSARON_SCREENSHOT_DIR")) {
        EXPECT_TRUE(SaveWindow(main, std::string(pictures) + "/gui-windows-flashed.ppm"));
    }
    Quit();
    const std::string dump = sim.Stop();
    EXPECT_EQ(Count(dump, "(match)"), 3u) << dump;
}
