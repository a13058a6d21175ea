#pragma once
// The library-list window: the user picks a host server, sees the library list its host job
// carries, and edits, saves and applies the server's wanted library list (library_list.h). Opened
// by VDELibl (request/ktxcreq.h) from the daemon's tray menu and the console program.
//
// Threads: the window lives on the GUI thread of the back end in use (platform/ui/gui_thread.h);
// every operation runs there. Applying a list blocks that thread while the host answers.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/resource/resource_library.h"
#include "platform/ui/frame_window.h"
#include "request/services/library_list/library_list.h"
#include "utility/windows/my_info_area.h"

namespace merl::request {

class LiblWindow;

// Passes the events of the window's controls and frame to the window.
class LiblHandler : public ui::WindowHandler {
 public:
  explicit LiblHandler(LiblWindow* window) : window_(window) {}
  // The name field's text changed.
  void controlChanged(ui::FrameWindow& frame, ui::ControlId id) override;
  // The server box's list is about to drop down: it is filled again.
  void listOpened(ui::FrameWindow& frame, ui::ControlId id) override;
  // A server was chosen: the list of the one current until now is saved (asking), the new one
  // applied and loaded.
  void selectionChanged(ui::FrameWindow& frame, ui::ControlId id) override;
  // An item of the wanted list was entered: it goes into the name field.
  bool itemEntered(ui::FrameWindow& frame, ui::ControlId id) override;
  // The buttons; every command is reported as not handled.
  bool command(ui::FrameWindow& frame, ui::ControlId id) override;

 private:
  LiblWindow* window_;
};

class LiblWindow : public ui::FrameWindow {
 public:
  // Controls.
  static constexpr ui::ControlId kInfoArea = 1;  // the status line (0 is no control id here)
  static constexpr ui::ControlId kServerBox = 2;
  static constexpr ui::ControlId kServerLabel = 3;
  static constexpr ui::ControlId kButtonBar = 6;
  static constexpr ui::ControlId kHostList = 7;
  static constexpr ui::ControlId kWantedGroup = 8;
  static constexpr ui::ControlId kHostGroup = 9;
  static constexpr ui::ControlId kHostListButton = 10;
  static constexpr ui::ControlId kWantedList = 13;
  static constexpr ui::ControlId kAdd = 14;
  static constexpr ui::ControlId kRemove = 15;
  static constexpr ui::ControlId kNameField = 16;
  static constexpr ui::ControlId kSave = 17;
  static constexpr ui::ControlId kSaveAndClose = 206;
  static constexpr ui::ControlId kClose = 208;
  // Texts of the resource library.
  static constexpr unsigned long kQuestionSave = 321;
  static constexpr unsigned long kHelpTable = 900;
  static constexpr unsigned long kHelpId = 16701;

  // Builds the window, hidden, over `owner` (may be null), and fills the server box. GUI thread.
  explicit LiblWindow(ui::Window* owner);
  // Drops the marks of ended processes for the current server.
  ~LiblWindow() override;

  // Fills the server box with the TCP/IP servers, then the configured SNA systems.
  void fillServerList();
  // Makes a server current and shows it: applies its list and loads it. Empty text: nothing.
  void selectServer(const std::string& server);
  // Makes the server box's server current, applies its wanted list when this process has not,
  // and shows the library list of its host job.
  void apply();
  // Loads the current server's wanted list into the image and the wanted-list box.
  void loadLists();
  // Brings the name field, the buttons and the default button in line with what the field holds
  // (fromList: the wanted list's selected item is put into the field first).
  void updateControls(bool fromList);
  // The name field's name into the wanted list.
  void addEntry();
  // The name field's name out of the wanted list.
  void removeEntry();
  // Stores the edited list for the current server (asking first when `ask`), keeping the stored
  // one as the applied list and deleting every mark, so that each process applies it anew.
  // Nothing without a current server or a change.
  void saveLists(bool ask);
  // 1 when the edited list differs from the stored one (or no server is current), else 0.
  int listChanged();

  const std::string& currentServer() const { return currentServer_; }
  const LibraryListImage& wantedImage() const { return wanted_; }

 private:
  std::string text(unsigned long id) const;
  void showInfo(unsigned long textId, bool highlighted);
  void clearInfo();
  // The index of the wanted-list item equal to `name` (case-sensitive), or -1.
  int findWanted(const std::string& name) const;
  // The wanted image made from the wanted-list box's first 25 items.
  void imageFromList();
  void pruneMarks();

  std::unique_ptr<ResourceLibrary> resources_;
  LiblHandler handler_{this};
  std::unique_ptr<myInfoArea> infoArea_;
  std::string currentServer_;
  LibraryListImage wanted_{};
  bool busy_ = false;
};

// The library names of an answer of RmtList for "*LIBL" in `receiver` (its size as given to
// RmtList): the text from offset 32 up to its first zero byte or the end, taken in pieces of 10
// characters, each stripped, up to the first empty one.
std::vector<std::string> hostLibraryNames(std::span<const std::uint8_t> receiver);

}  // namespace merl::request
