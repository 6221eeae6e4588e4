/*
 * Runs the properties window of one JACK server, from the report and four channel lists to the
 * routes stored on closing. Prepare opens the driver session and composes the report, OnInitDialog
 * fills the lists from that session, a timer then polls the server, and each way of closing ends
 * in StoreRoutes. The lists, profile keys and route fields are parallel: index 0 to 3 means first
 * input, second input, first output, second output throughout. Once serverGone_ is set it stays
 * set, and from then on the selections are no longer read.
 */
#include "app/ASIOPropertiesDlg.h"

#include <QComboBox>

#include "app/DeviceText.h"
#include "core/LanguageTexts.h"
#include "platform/profile/Profile.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/UiText.h"

namespace {

using ui::ControlKind;

constexpr ui::Anchor kTopLeft{0, 0};
constexpr ui::Anchor kBottomRight{100, 100};
constexpr ui::Anchor kBottomLeft{0, 100};
constexpr ui::Anchor kBottomMiddle{50, 100};

const ui::DialogTemplate kPropertiesTemplate{
    ASIOPropertiesDlg::kTemplateId, 294, 254, "JACK server properties", ui::kCaption | ui::kResizable | ui::kCentred,
    {
        {ASIOPropertiesDlg::kReport, ControlKind::RichEdit, 7, 7, 280, 148, "", ui::kReadOnly | ui::kVScroll,
         kTopLeft, kBottomRight},
        {1169, ControlKind::GroupBox, 7, 161, 137, 66, "Input", 0, kBottomLeft, kBottomMiddle},
        {1172, ControlKind::Label, 13, 173, 120, 8, "Channel 1", ui::kNoWrap, kBottomLeft, kBottomLeft},
        {ASIOPropertiesDlg::kInputLeft, ControlKind::DropList, 13, 182, 125, 100, "", 0, kBottomLeft, kBottomMiddle},
        {1173, ControlKind::Label, 13, 198, 120, 8, "Channel 2", ui::kNoWrap, kBottomLeft, kBottomLeft},
        {ASIOPropertiesDlg::kInputRight, ControlKind::DropList, 13, 207, 125, 100, "", 0, kBottomLeft, kBottomMiddle},
        {1170, ControlKind::GroupBox, 150, 161, 137, 66, "Output", 0, kBottomMiddle, {100, 100}},
        {1174, ControlKind::Label, 156, 173, 120, 8, "Channel 1", ui::kNoWrap, kBottomMiddle, kBottomMiddle},
        {ASIOPropertiesDlg::kOutputLeft, ControlKind::DropList, 156, 182, 125, 100, "", 0, kBottomMiddle, {100, 100}},
        {1175, ControlKind::Label, 156, 198, 120, 8, "Channel 2", ui::kNoWrap, kBottomMiddle, kBottomMiddle},
        {ASIOPropertiesDlg::kOutputRight, ControlKind::DropList, 156, 207, 125, 100, "", 0, kBottomMiddle, {100, 100}},
        // A JACK server has no settings window of its own: the button stays disabled.
        {ASIOPropertiesDlg::kDriverPanel, ControlKind::Button, 7, 233, 90, 14, "Driver settings...", ui::kDisabled,
         kBottomLeft, kBottomLeft},
    }};

constexpr int kRouteLists[4] = {ASIOPropertiesDlg::kInputLeft, ASIOPropertiesDlg::kInputRight,
                                ASIOPropertiesDlg::kOutputLeft, ASIOPropertiesDlg::kOutputRight};
constexpr const char* kRouteKeys[4] = {"InputChannel1", "InputChannel2", "OutputChannel1", "OutputChannel2"};
constexpr int kServerCheckTimer = 1;
constexpr int kServerCheckMs = 500;

// i must be 0 to 3. The pointer leads into r itself, so writing through it changes the route, and
// it must not outlive r.
std::int32_t* RouteWord(AsioChannelRoute& r, int i)
{
    std::int32_t* words[4] = {&r.inputChannel1, &r.inputChannel2, &r.outputChannel1, &r.outputChannel2};
    return words[i];
}

}  // namespace

std::string DriverRouteSection(const std::string& driverName) { return "JACK\\" + driverName; }

ASIOPropertiesDlg::ASIOPropertiesDlg(CWnd* parent) : CDialogWindow(kPropertiesTemplate, parent)
{
    OnClicked(kDriverPanel, [this] { OnDriverPanel(); });
}

ASIOPropertiesDlg::~ASIOPropertiesDlg() = default;  // the session gives back a use not yet given

const ui::DialogTemplate& ASIOPropertiesDlg::Template() { return kPropertiesTemplate; }

// Neither routesStored_ nor serverGone_ is reset here, so each run of the window needs a fresh
// object.
void ASIOPropertiesDlg::Prepare(DevicePluginTable* plugin, std::int32_t deviceId, const std::string& driverName,
                                const std::string& shownName)
{
    plugin_ = plugin;
    silentServerText_ = JackServerSilentText(shownName.empty() ? driverName : shownName);
    routeSection_ = DriverRouteSection(driverName);
    session_ = std::make_unique<DriverPropertiesSession>(plugin, deviceId);
    reportText = session_->Report();
    if (!session_->DriverReached())
        reportText += "\n" + silentServerText_;
}

bool ASIOPropertiesDlg::OnInitDialog()
{
    CDialogWindow::OnInitDialog();
    QuietNotifications quiet(*this);
    const DriverPropertiesSession::Channels channels =
        session_ ? session_->ReadChannels() : DriverPropertiesSession::Channels{};
    AsioChannelRoute routes = channels.routes;
    for (int i = 0; i < 4; ++i) {
        auto* list = Item<QComboBox>(kRouteLists[i]);
        if (!list)
            continue;
        list->clear();
        for (const std::string& name : i < 2 ? channels.inputs : channels.outputs)
            list->addItem(ui::ToQt(name));
        const std::int32_t route = *RouteWord(routes, i);
        // A stored route is an index into this server's list, and one outside it selects nothing:
        // route 5 in a list of 4 gives -1. If the server still answers on closing, that -1 is what
        // gets stored.
        list->setCurrentIndex(route >= 0 && route < list->count() ? route : -1);
    }
    ApplyLanguage();
    UpdateData(false);
    if (session_ && session_->DriverReached())
        SetTimer(kServerCheckTimer, kServerCheckMs);
    return true;
}

bool ASIOPropertiesDlg::ServerStillThere() const
{
    if (!plugin_)
        return false;
    // Zeroed first, so a call that fills in nothing leaves no channels to find. The answer rests
    // on the list alone.
    AsioChannelList list{};
    CallPlugin(plugin_, kCallChannelList, &list);
    return HasChannels(list);
}

void ASIOPropertiesDlg::OnTimer(int id)
{
    if (id == kServerCheckTimer && !serverGone_ && !ServerStillThere())
        ShowServerGone();
}

void ASIOPropertiesDlg::ShowServerGone()
{
    // Clearing the lists below turns each selection into -1, and StoreRoutes relies on this flag
    // to leave those values unread.
    serverGone_ = true;
    KillTimer(kServerCheckTimer);
    QuietNotifications quiet(*this);
    for (const int id : kRouteLists) {
        if (auto* list = Item<QComboBox>(id)) {
            list->clear();
            list->setEnabled(false);
        }
    }
    // First, where the long report of the running server would hide it.
    reportText = silentServerText_ + "\n\n" + reportText;
    UpdateData(false);
}

void ASIOPropertiesDlg::ApplyLanguage()
{
    SetWindowText(Text(380));
    SetDlgItemText(1169, Text(198));
    SetDlgItemText(1170, Text(199));
    // Label ids and text entries both run on without a gap: i = 2 puts text 202 into label 1174,
    // the first output.
    for (int i = 0; i < 4; ++i)
        SetDlgItemText(1172 + i, Text(200 + i));
    SetDlgItemText(kDriverPanel, Text(204));
}

void ASIOPropertiesDlg::DoDataExchange(ui::DataExchange& dx) { ui::ExchangeText(dx, kReport, reportText); }

void ASIOPropertiesDlg::OnDriverPanel()
{
    if (plugin_)
        CallPlugin(plugin_, kCallControlPanel, nullptr);
}

void ASIOPropertiesDlg::StoreRoutes()
{
    if (routesStored_)
        return;
    // Set before the plug-in is called, so a second close arriving meanwhile returns at once and
    // the driver's use is not given back twice.
    routesStored_ = true;
    KillTimer(kServerCheckTimer);
    // The stored flags are tested first; the last test asks the plug-in again, which catches a
    // server lost since the latest timer tick.
    if (session_ && (!session_->DriverReached() || serverGone_ || !ServerStillThere())) {
        // Nothing was offered to choose from, or the server went away since: the stored routes
        // stay for when the server runs.
        session_->Release();
        return;
    }
    AsioChannelRoute routes;
    for (int i = 0; i < 4; ++i) {
        const auto* list = Item<QComboBox>(kRouteLists[i]);
        *RouteWord(routes, i) = list ? list->currentIndex() : -1;
        WriteProfileInt(routeSection_, kRouteKeys[i], *RouteWord(routes, i));
    }
    if (session_)
        session_->Close(routes);
}

void ASIOPropertiesDlg::OnClose()
{
    // Must precede EndDialog, as it reads the selections from the list controls. The result is
    // IDCANCEL even after Enter, so callers cannot tell how the window was closed.
    StoreRoutes();
    EndDialog(ui::IDCANCEL);
}
