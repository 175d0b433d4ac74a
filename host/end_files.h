#pragma once
// The files a run writes as its end sequence begins: the snapshot (MIRVAL_SNAPSHOT) and the
// recording (MIRVAL_RECORD), which gathers the display's frames until then.
#include <chrono>
#include <memory>
#include <string>

#include "host/display.h"
#include "host/settings.h"
#include "machine/pc.h"

namespace host {

class Recorder;

class EndFiles final : public FrameListener {
 public:
  explicit EndFiles(const Settings& settings);
  ~EndFiles();
  EndFiles(const EndFiles&) = delete;
  EndFiles& operator=(const EndFiles&) = delete;

  // FrameListener: the recording keeps the frame.
  void FramePresented(const ShownScreen& shown, std::chrono::microseconds pace_time) override;

  // Writes the recording, then the snapshot of the screen as it stands. A run that presented no
  // frame records shown, at pace_now.
  void Write(const machine::Pc& pc, const ShownScreen& shown, std::chrono::microseconds pace_now);
  // Why the snapshot or the recording asked for could not be written; empty when they were.
  const std::string& problem() const { return problem_; }

 private:
  void WriteRecording(const ShownScreen& shown, std::chrono::microseconds pace_now);
  void WriteSnapshot(const machine::Pc& pc);

  std::string record_path_;
  std::string snapshot_path_;
  SnapshotForm snapshot_form_;
  std::unique_ptr<Recorder> recorder_;  // when MIRVAL_RECORD asks for a recording, until written
  std::string problem_;                 // the first file that could not be written, and why
};

}  // namespace host
