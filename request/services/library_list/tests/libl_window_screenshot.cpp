// The library-list window on a real display (run under Xvfb: xvfb-run), against a server of a
// simulated host started in this process: opened for the server, with a name typed, checked and
// saved as libl_window.png into the folder given. Exits 1 when a check fails.
//
//   xvfb-run -a libl_window_screenshot build/ci/screenshots

#include <QGuiApplication>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/base/merl_home.h"
#include "platform/ui/back_end.h"
#include "platform/ui/qt/testing/qt_driver.h"
#include "platform/ui/qt/testing/screenshots.h"
#include "platform/ui/testing/scripted_user.h"
#include "request/ktxcreq.h"
#include "request/services/library_list/libl_window.h"
#include "request/testing/remote_server_setup.h"
#include "runtime/host/security/security_manager.h"
#include "runtime/testing/text_files.h"
#include "utility/settings/merl_profile.h"

namespace {

using merl::ui::FrameWindow;
using merl::ui::testing::Driver;
using W = merl::request::LiblWindow;

constexpr char kServer[] = "ORDERS";
constexpr char kLocation[] = "SYSTEM1";

}  // namespace

int main(int argc, char** argv) {
  merl::ui::testing::Screenshots shots;
  if (const int status = shots.open(argc, argv)) return status;

  merl::hostsim::HostSimOptions options;
  options.users = {{"ALICE", "SECRET"}};
  auto host = merl::hostsim::HostSim::startOnFreeOffset(options);
  for (const char* library : {"ORDLIB", "ORDDTA", "TOOLS"}) host->model().createLibrary(library);
  if (merl::request::testing::registerRemoteServer(kServer, kLocation, host.get()) != 0) {
    std::fprintf(stderr, "FAILED: the server cannot be registered\n");
    return 1;
  }
  SecurityManager::setTempLogon("ALICE", "SECRET", kLocation);
  wvcc::testing::writeTextFile(merl::nvkcomDir() / "GWQCTCP.TBL", "ORDERS\nSYSTEM2\n");
  {
    MERLProfile store("Application settings", "KTXCMERL.INI", 0);
    const std::string wanted = merl::request::wantedListApplication(kServer);
    store.setText("0", "ORDLIB", wanted.c_str());
    store.setText("1", "ORDDTA", wanted.c_str());
  }

  merl::ui::testing::QtDriver driver;
  merl::ui::testing::ScriptedUser user(driver, {[&](FrameWindow& w, Driver& d) {
                                         if (QGuiApplication::platformName() != "xcb")
                                           shots.fail("the platform is not the X display's");
                                         d.type(w, W::kNameField, "TOOLS");
                                         shots.capture(w, "libl_window");
                                         d.press(w, W::kClose);
                                       }});
  VDELibl(kServer, nullptr);
  if (user.shown().empty()) shots.fail("libl_window: the window did not come up");
  VDEExitProc(kServer);
  return shots.failures() == 0 ? 0 : 1;
}
