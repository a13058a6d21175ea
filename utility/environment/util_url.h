#pragma once
// Web pages shown in the workstation's HTML viewer.
//
// The viewer is the program that opens the installation's document MERLINIDIR/JAVA/README.HTM;
// when MERLINIDIR is not set, or no program opens that document, nothing is shown and nothing
// is reported.

#include <memory>
#include <optional>
#include <string>

#include "utility/ktxutlpp_api.h"

// Shows the web address; an empty address does nothing.
KTXUTLPP_API void UtilShowURL(const std::string& address);
// Shows page 1 to 5 of the product's web site; other values do nothing.
KTXUTLPP_API void UtilShowURL(int page);

namespace merl::utility {

// How a viewer is found and started; tests put their own in place.
class WebViewer {
 public:
  virtual ~WebViewer() = default;
  // The program that opens the document (directory: the one to look in as well), or nullopt.
  virtual std::optional<std::string> findViewer(const std::string& document,
                                                const std::string& directory) = 0;
  // Starts the viewer with the address as its argument, without waiting.
  virtual void open(const std::string& viewer, const std::string& address) = 0;
};

// The desktop's opener, xdg-open, when it is on PATH and the document exists.
std::unique_ptr<WebViewer> desktopWebViewer();

// Puts a viewer in place (null: the desktop's) and returns the previous one.
std::unique_ptr<WebViewer> replaceWebViewer(std::unique_ptr<WebViewer> viewer);

// The address of a page of the product's web site, or empty for an unknown page.
std::string webPageAddress(int page);

}  // namespace merl::utility
