#include "tests/app/desktop/DesktopSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QTest>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace desktop {

namespace {

xcb_connection_t* Connection()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t Root(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(c, cookie, nullptr),
                                                                          &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The window ids of a property of type WINDOW on window w (empty when it is not set).
std::vector<unsigned long> WindowList(xcb_window_t w, const char* property)
{
    std::vector<unsigned long> ids;
    xcb_connection_t* c = Connection();
    if (c == nullptr)
        return ids;
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(c, 0, w == 0 ? Root(c) : w, Atom(c, property), XCB_ATOM_WINDOW, 0, 1024);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(xcb_get_property_reply(c, cookie, nullptr),
                                                                           &std::free);
    if (!reply || reply->format != 32)
        return ids;
    const auto* values = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        ids.push_back(values[i]);
    return ids;
}

std::string TitleOf(unsigned long id)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->internalWinId() == id)
            return w->windowTitle().toStdString() + " (" + w->metaObject()->className() + ")";
    return "(not the program's)";
}

// Sends a request of the user's (source indication 2: a pager) about w to the window manager.
void RequestFromPager(const QWidget* w, const char* request, int sourceIndex)
{
    xcb_connection_t* c = Connection();
    if (c == nullptr || w == nullptr)
        return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(w->internalWinId());
    event.type = Atom(c, request);
    event.data.data32[sourceIndex] = 2;  // the other words: the current time, no other window
    xcb_send_event(c, 0, Root(c), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

// One FakeInput request of the X test extension (its minor opcode 2): an event of `type` (4 button
// press, 5 button release, 6 pointer motion) with `detail` (the button; 0 for motion to an
// absolute position), as the extension's protocol lays it out.
void FakeInput(xcb_connection_t* c, std::uint8_t type, std::uint8_t detail, QPoint rootPosition)
{
    static xcb_extension_t extension = {"XTEST", 0};
    struct Request {
        std::uint8_t majorOpcode;  // filled in by xcb
        std::uint8_t minorOpcode;  // filled in by xcb
        std::uint16_t length;      // filled in by xcb
        std::uint8_t type;
        std::uint8_t detail;
        std::uint8_t pad0[2];
        std::uint32_t time;  // 0: now
        xcb_window_t root;
        std::uint8_t pad1[8];
        std::int16_t rootX;
        std::int16_t rootY;
        std::uint8_t pad2[7];
        std::uint8_t deviceId;
    };
    static_assert(sizeof(Request) == 36);
    Request request{};
    request.type = type;
    request.detail = detail;
    request.root = Root(c);
    request.rootX = static_cast<std::int16_t>(rootPosition.x());
    request.rootY = static_cast<std::int16_t>(rootPosition.y());
    const xcb_protocol_request_t protocol = {1, &extension, 2, 1};
    iovec parts[3] = {};  // xcb uses the two before the request
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof request;
    xcb_send_request(c, 0, parts + 2, &protocol);
}

}  // namespace

void ClickAt(const QWidget* w, QPoint where)
{
    xcb_connection_t* c = Connection();
    if (c == nullptr || w == nullptr)
        return;
    const QPoint global = w->mapToGlobal(where);
    FakeInput(c, 6, 0, global);
    FakeInput(c, 4, 1, global);
    FakeInput(c, 5, 1, global);
    xcb_flush(c);
}

bool WaitForWindowManager(int timeoutMs, std::string& why)
{
    if (Connection() == nullptr) {
        why = "the program does not run on an X server (QT_QPA_PLATFORM is not xcb)";
        return false;
    }
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // A running manager names its check window on the root window and on that window itself.
        const std::vector<unsigned long> check = WindowList(0, "_NET_SUPPORTING_WM_CHECK");
        if (!check.empty() && WindowList(static_cast<xcb_window_t>(check.front()), "_NET_SUPPORTING_WM_CHECK") == check)
            return true;
        QTest::qWait(50);
    }
    why = "no window manager took the X server's screen";
    return false;
}

unsigned long ActiveWindow()
{
    const std::vector<unsigned long> active = WindowList(0, "_NET_ACTIVE_WINDOW");
    return active.empty() ? 0 : active.front();
}

std::vector<unsigned long> StackingOrder() { return WindowList(0, "_NET_CLIENT_LIST_STACKING"); }

unsigned long TopmostWindow()
{
    const std::vector<unsigned long> order = StackingOrder();
    return order.empty() ? 0 : order.back();
}

bool IsActiveAndTopmost(const QWidget* w)
{
    if (w == nullptr || !w->isVisible() || w->internalWinId() == 0)
        return false;
    return ActiveWindow() == w->internalWinId() && TopmostWindow() == w->internalWinId();
}

bool WaitUntilActiveAndTopmost(const QWidget* w, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!IsActiveAndTopmost(w)) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

// _NET_CLOSE_WINDOW: timestamp, source indication.
void CloseByWindowManager(const QWidget* w) { RequestFromPager(w, "_NET_CLOSE_WINDOW", 1); }

// _NET_ACTIVE_WINDOW: source indication, timestamp, the requestor's active window.
void ActivateByWindowManager(const QWidget* w) { RequestFromPager(w, "_NET_ACTIVE_WINDOW", 0); }

std::string Describe()
{
    std::ostringstream out;
    out << "active: " << TitleOf(ActiveWindow()) << "; bottom to top:";
    for (const unsigned long id : StackingOrder())
        out << " [" << TitleOf(id) << "]";
    return out.str();
}

}  // namespace desktop
