/*
 * Joins a run to the web page: keys and frames pass through the display, console bytes go to
 * standard output, and the last picture goes to the page.
 */
#include "host/web/page_session.h"

#include <cstdio>

#include "host/web/page_bridge.h"
#include "host/web/page_presenter.h"

namespace host {

PageSession::PageSession(const Settings& settings)
    : display_(MakePagePresenter(), settings.paced, settings.speed) {}

void PageSession::PumpKeys(machine::TypeAheadBuffer& buffer, int wait_ms) {
  display_.ShowPendingFrame();
  display_.Receive(buffer, wait_ms);
}

// Written by length, so the view needs no terminating zero and zero bytes pass through.
void PageSession::WriteOutput(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

void PageSession::EndSequenceBegins(const machine::Pc& pc) {
  // The change still waiting is presented: the kept picture is the one last shown.
  display_.ShowPendingFrame();
  const PagePicture picture = pc.graphics_screen() != nullptr ? PictureOf(*pc.graphics_screen())
                                                              : PictureOf(pc.text_screen());
  // The pixels belong to a local picture, so the pointer is good only during this call.
  mirval_page_keep(picture.rgba.data(), picture.width_px, picture.height_px);
}

void PageSession::Finish() {
  display_.StopPacing();
  display_.ShowPendingFrame();
  display_.GiveBack();
}

}  // namespace host
