// Panels: top-level windows built from a panel resource, addressed by small positive handles.

#include <QApplication>
#include <QByteArray>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QResizeEvent>
#include <QScreen>
#include <QUrl>
#include <QWindow>

#include "ui/qt/ui_qt_internal.h"
#include "ui/ui_operator.h"

namespace {

// The window of a panel. The close box does not close it: the panel's callback decides.
class UiQtWindow : public QWidget {
public:
    explicit UiQtWindow(int panel) : uiPanel(panel) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        UiFirePanelEvent(uiPanel, EVENT_CLOSE);
    }
    // Files dragged over the window are taken only by a panel with a drop callback.
    void dragEnterEvent(QDragEnterEvent* event) override {
        const UiQtPanel* panel = UiQtPanelFind(uiPanel);
        if (panel != nullptr && panel->drop != nullptr && event->mimeData()->hasUrls()) {
            event->acceptProposedAction();
        }
    }
    void dropEvent(QDropEvent* event) override {
        std::vector<std::string> paths;
        for (const QUrl& url : event->mimeData()->urls()) {
            paths.push_back(UiQtStd(url.isLocalFile() ? url.toLocalFile() : url.toString()));
        }
        event->acceptProposedAction();
        UiFireDrop(uiPanel, paths);
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (UiQtPanel* panel = UiQtPanelFind(uiPanel)) {
            UiQtLayoutPanel(*panel);
        }
    }

private:
    int uiPanel;
};

// The panels' key-press event is needed for Esc only. It is taken before the focused control sees
// it, whichever control that is; pop-ups and open ring lists are windows of their own and keep
// their Esc.
class UiQtKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

std::map<int, std::unique_ptr<UiQtPanel>> uiQtPanels;
QSize uiQtScreen;  // a screen of this size in place of the primary one's (UiOperatorUseScreen)

void UiQtKeyWatch();
void UiQtBringToFront(QWidget* window);
int UiQtNextHandle();
UiQtPanel* UiQtRootPanel();
void UiQtPlaceWindow(UiQtPanel& panel);

// The primary screen's free area, or the screen a test asked for at its place.
QRect UiQtWorkArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
    if (uiQtScreen.isValid()) {
        area = QRect(screen != nullptr ? screen->geometry().topLeft() : QPoint(0, 0), uiQtScreen);
    }
    return area;
}

// A resizable panel opens at its resource's size where the screen has room for it, else as large
// as the screen's free area allows, never below its minimum.
QSize UiQtOpeningSize(QSize design, QSize minimum) {
    QSize size = design;
    if (const QRect area = UiQtWorkArea(); area.isValid()) {
        size = size.boundedTo(area.size() - QSize(0, 40));  // title bar
    }
    return size.expandedTo(minimum);
}

}  // namespace

int UiLoadPanel(const UiPanelResource& resource) {
    if (qApp == nullptr) {
        return -1;
    }
    const int handle = UiQtNextHandle();
    auto panel = std::make_unique<UiQtPanel>();
    panel->handle = handle;
    panel->resourceId = resource.resourceId;
    panel->callback = resource.callback;
    panel->drop = resource.drop;

    auto* window = new UiQtWindow(handle);
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    window->setWindowTitle(UiQtStr(resource.title));
    const bool resizable = resource.minWidth > 0 && resource.minHeight > 0;
    if (resizable) {
        window->setWindowFlag(Qt::WindowMaximizeButtonHint);
        window->setMinimumSize(resource.minWidth, resource.minHeight);
    } else if (resource.width > 0 && resource.height > 0) {
        window->setFixedSize(resource.width, resource.height);
    }
    panel->window = window;

    window->setProperty("uiPanelWindow", handle);
    UiQtKeyWatch();

    for (const UiCtrlResource& ctrlResource : resource.controls) {
        // Id 0 marks decoration (captions) that nobody addresses; other ids must be unique.
        bool clash = ctrlResource.id < 0;
        for (const auto& built : panel->ctrls) {
            clash = clash || (ctrlResource.id != 0 && built->id == ctrlResource.id);
        }
        if (clash) {
            delete window;
            return -1;
        }
        panel->ctrls.push_back(UiQtBuildCtrl(handle, window, ctrlResource));
    }
    if (resource.drop != nullptr) {
        // A drop anywhere goes to the window, not into a field or the log as text.
        for (QWidget* child : window->findChildren<QWidget*>()) {
            child->setAcceptDrops(false);
        }
        window->setAcceptDrops(true);
    }
    if (resource.width <= 0 || resource.height <= 0) {
        window->adjustSize();
    } else if (resizable) {
        panel->designSize = QSize(resource.width, resource.height);
        window->resize(UiQtOpeningSize(panel->designSize, window->minimumSize()));
    }
    UiQtPanel& stored = *panel;
    uiQtPanels[handle] = std::move(panel);
    for (auto& ctrl : stored.ctrls) {
        if (ctrl->kind == UI_CTRL_TIMER) {
            UiQtTimerStart(*ctrl);
        }
    }
    return handle;
}

void UiDisplayPanel(int panel) {
    UiQtPanel* found = UiQtPanelFind(panel);
    if (found == nullptr || !found->window) {
        return;
    }
    if (!found->placed) {
        UiQtPlaceWindow(*found);
    }
    QWidget* window = found->window;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    UiQtBringToFront(window);
}

void UiHidePanel(int panel) {
    UiQtPanel* found = UiQtPanelFind(panel);
    if (found != nullptr && found->window) {
        found->window->hide();
    }
}

// The window may be the sender of the event whose callback discards it, so it is deleted
// once control is back in the event loop; the record goes at once, and every later call with
// this handle finds nothing.
void UiDiscardPanel(int panel) {
    auto it = uiQtPanels.find(panel);
    if (it == uiQtPanels.end()) {
        return;
    }
    std::unique_ptr<UiQtPanel> gone = std::move(it->second);
    uiQtPanels.erase(it);
    for (auto& ctrl : gone->ctrls) {
        if (ctrl->kind == UI_CTRL_TIMER) {
            UiQtTimerStop(*ctrl);
        }
    }
    if (gone->window) {
        gone->window->hide();
        gone->window->deleteLater();
    }
}

bool UiIsPanelVisible(int panel) {
    UiQtPanel* found = UiQtPanelFind(panel);
    return found != nullptr && found->window && found->window->isVisible();
}

// A window with a parent window is its transient: the window manager keeps it in front.
void UiSetPanelOwner(int panel, int owner) {
    UiQtPanel* found = UiQtPanelFind(panel);
    if (found == nullptr || !found->window) {
        return;
    }
    UiQtPanel* by = UiQtPanelFind(owner);
    QWidget* window = found->window;
    const bool visible = window->isVisible();
    window->setParent(by != nullptr && by->window ? by->window.data() : nullptr, window->windowFlags());
    if (visible) {
        window->show();
    }
}

void UiSetPanelTitle(int panel, const std::string& title) {
    UiQtPanel* found = UiQtPanelFind(panel);
    if (found != nullptr && found->window) {
        found->window->setWindowTitle(UiQtStr(title));
    }
}

std::string UiGetPanelTitle(int panel) {
    UiQtPanel* found = UiQtPanelFind(panel);
    return found != nullptr && found->window ? UiQtStd(found->window->windowTitle()) : std::string();
}

// A dimmed panel takes no input at all; the dimmed state of its controls survives.
UiRect UiGetPanelGeometry(int panel) {
    UiQtPanel* found = UiQtPanelFind(panel);
    if (found == nullptr || !found->window) {
        return {};
    }
    const QWidget* window = found->window;
    return {window->x(), window->y(), window->width(), window->height()};
}

void UiSetPanelGeometry(int panel, const UiRect& rect) {
    UiQtPanel* found = UiQtPanelFind(panel);
    if (found == nullptr || !found->window || rect.width <= 0 || rect.height <= 0) {
        return;
    }
    const QRect wanted(rect.x, rect.y, rect.width, rect.height);
    bool onScreen = UiQtWorkArea().intersects(wanted);
    for (const QScreen* screen : QGuiApplication::screens()) {
        onScreen = onScreen || screen->availableGeometry().intersects(wanted);
    }
    if (!onScreen) {
        return;
    }
    found->window->resize(wanted.size().expandedTo(found->window->minimumSize()));
    found->window->move(wanted.topLeft());
    found->placed = true;
}

// Qt sizes a window as asked whatever the screen: only the opening size and the place follow it.
void UiOperatorUseScreen(int width, int height) {
    uiQtScreen = width > 0 && height > 0 ? QSize(width, height) : QSize();
}

std::string UiGetPanelPlace(int panel) {
    UiQtPanel* found = UiQtPanelFind(panel);
    if (found == nullptr || !found->window) {
        return std::string();
    }
    return found->window->saveGeometry().toBase64().toStdString();
}

bool UiSetPanelPlace(int panel, const std::string& place) {
    UiQtPanel* found = UiQtPanelFind(panel);
    if (found == nullptr || !found->window || place.empty()) {
        return false;
    }
    const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(place));
    if (!found->window->restoreGeometry(bytes)) {
        return false;
    }
    found->placed = true;
    return true;
}

void UiSetPanelDimmed(int panel, bool dimmed) {
    UiQtPanel* found = UiQtPanelFind(panel);
    if (found == nullptr || !found->window) {
        return;
    }
    found->dimmed = dimmed;
    found->window->setEnabled(!dimmed);
}

bool UiIsPanelDimmed(int panel) {
    UiQtPanel* found = UiQtPanelFind(panel);
    return found != nullptr && found->dimmed;
}

int UiFirePanelEvent(int panel, int event, int eventData1, int eventData2) {
    UiQtPanel* found = UiQtPanelFind(panel);
    if (found == nullptr || found->callback == nullptr) {
        return 0;
    }
    UiPanelCallback callback = found->callback;
    return callback(panel, event, nullptr, eventData1, eventData2);
}

bool UiFireDrop(int panel, const std::vector<std::string>& paths) {
    UiQtPanel* found = UiQtPanelFind(panel);
    if (found == nullptr || found->drop == nullptr) {
        return false;
    }
    UiDropCallback drop = found->drop;
    drop(panel, paths);
    return true;
}

UiQtPanel* UiQtPanelFind(int panel) {
    auto it = uiQtPanels.find(panel);
    return it == uiQtPanels.end() ? nullptr : it->second.get();
}

UiQtCtrl* UiQtCtrlFind(int panel, int control) {
    UiQtPanel* found = UiQtPanelFind(panel);
    if (found == nullptr) {
        return nullptr;
    }
    for (auto& ctrl : found->ctrls) {
        if (ctrl->id == control && control != 0) {
            return ctrl.get();
        }
    }
    return nullptr;
}

const std::map<int, std::unique_ptr<UiQtPanel>>& UiQtPanels() {
    return uiQtPanels;
}

QWidget* UiQtPanelWindow(int panel) {
    UiQtPanel* found = UiQtPanelFind(panel);
    return found != nullptr ? found->window.data() : nullptr;
}

QWidget* UiQtCtrlWidget(int panel, int control) {
    UiQtCtrl* ctrl = UiQtCtrlFind(panel, control);
    return ctrl != nullptr ? ctrl->widget : nullptr;
}

// Another start of the program asked for this one: bring the visible panels to the front in
// load order, so that the panels kept above the main window stay above it.
void UiQtRaisePanels() {
    for (auto& [handle, panel] : uiQtPanels) {
        QWidget* window = panel->window;
        if (window != nullptr && window->isVisible()) {
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
            UiQtBringToFront(window);
        }
    }
}

namespace {

bool UiQtKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier ||
        watched->property("uiOwnEsc").toBool()) {
        return false;
    }
    QWidget* window = static_cast<QWidget*>(watched)->window();
    const QVariant panel = window->property("uiPanelWindow");
    if (!panel.isValid() || !window->isEnabled()) {
        return false;
    }
    UiFirePanelEvent(panel.toInt(), EVENT_KEYPRESS, UI_KEY_ESC, 0);
    return true;
}

void UiQtKeyWatch() {
    static QPointer<UiQtKeyFilter> filter;
    if (!filter) {
        filter = new UiQtKeyFilter(qApp);
        qApp->installEventFilter(filter);
    }
}

// Window stacking means nothing to the headless platforms (tests, offscreen runs), which only
// complain about it.
void UiQtBringToFront(QWidget* window) {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        return;
    }
    window->raise();
    window->activateWindow();
}

// Handles count up from 1 and are not used again, so a handle kept after its panel was discarded
// finds nothing rather than another panel.
int UiQtNextHandle() {
    static int next = 1;
    return next++;
}

// The earliest loaded panel still there is the main window; the others stay above it.
UiQtPanel* UiQtRootPanel() {
    return uiQtPanels.empty() ? nullptr : uiQtPanels.begin()->second.get();
}

void UiQtPlaceWindow(UiQtPanel& panel) {
    QWidget* window = panel.window;
    QRect area;
    UiQtPanel* root = UiQtRootPanel();
    if (root != nullptr && root != &panel && root->window && root->window->isVisible()) {
        area = root->window->frameGeometry();
    } else {
        area = UiQtWorkArea();
    }
    if (area.isValid()) {
        QRect frame(QPoint(0, 0), window->size());
        frame.moveCenter(area.center());
        window->move(frame.topLeft());
    }
    if (root != nullptr && root != &panel && root->window) {
        window->winId();
        root->window->winId();
        window->windowHandle()->setTransientParent(root->window->windowHandle());
    }
    panel.placed = true;
}

}  // namespace
