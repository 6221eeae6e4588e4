#pragma once
// ASIOPropertiesDlg: the modal properties window of a JACK server (a device whose plug-in has
// the properties feature): the plug-in's report on the server, and the choice of the two input
// and the two output channels that carry the left and right signal. Everything goes through the
// plug-in's Call (engine/host/DriverProperties.h). The chosen routes live in the profile, one
// section per server (DriverRouteSection: servers differ in their ports, so a route is only
// meaningful on the server it was chosen on); the main window sends the chosen device's routes
// to the plug-in whenever it fills its device lists.
//
// Prepare takes one use of the driver; closing the window by any path (close box, Esc, Enter)
// stores and sends the routes and gives the use back; a window that never ran gives it back
// when it is destroyed. A server the plug-in cannot reach is said to be not running; its window
// lists no channels and leaves the stored routes as they are. A server that goes away while the
// window is open is found the same way (its channel list is read again twice a second and when
// the window closes): the lists empty and the routes stay as stored.
#include "engine/host/DriverProperties.h"
#include "platform/ui/DialogWindow.h"

#include <memory>
#include <string>

// The profile section holding the routes of the server named driverName: "JACK\" and the name.
std::string DriverRouteSection(const std::string& driverName);

class ASIOPropertiesDlg : public CDialogWindow {
public:
    explicit ASIOPropertiesDlg(CWnd* parent = nullptr);
    ~ASIOPropertiesDlg() override;

    static constexpr int kTemplateId = 101;
    static constexpr int kInputLeft = 1161;
    static constexpr int kInputRight = 1162;
    static constexpr int kOutputLeft = 1163;
    static constexpr int kOutputRight = 1164;
    static constexpr int kDriverPanel = 1166;
    static constexpr int kReport = 1168;

    static const ui::DialogTemplate& Template();

    // Must come before DoModal: the report (Call 3) and one use of the driver (Call 1). The
    // device id of these devices is the driver's index; driverName (the device record's name)
    // says where its routes are stored.
    // shownName: the device as the lists show it, for what the window says when its server does
    // not answer (the driver's name when empty).
    void Prepare(DevicePluginTable* plugin, std::int32_t deviceId, const std::string& driverName,
                 const std::string& shownName = {});

    std::string reportText;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override { OnClose(); }
    void OnCancel() override { OnClose(); }
    void OnClose() override;
    void OnTimer(int id) override;

private:
    void ApplyLanguage();
    void OnDriverPanel();
    // The four selections (-1 where a list has none) into the profile and to the plug-in (Call 7),
    // then the driver's use given back (Call 2).
    void StoreRoutes();
    // Whether the plug-in still lists the server's channels.
    bool ServerStillThere() const;
    // The server went away: the lists are emptied and disabled, and the report says so.
    void ShowServerGone();

    DevicePluginTable* plugin_ = nullptr;
    std::unique_ptr<DriverPropertiesSession> session_;
    std::string silentServerText_;  // said when the server does not answer
    std::string routeSection_;
    bool routesStored_ = false;
    bool serverGone_ = false;
};
