/*
 * Gathers presented frames in a recorder that exists only when a record path is set, then writes
 * the files at the end. Failures are not thrown: the first is kept as text in problem_, so a
 * recording failure hides a later snapshot failure.
 */
#include "host/end_files.h"

#include "host/capture/recording.h"
#include "host/capture/snapshot.h"

namespace host {

EndFiles::EndFiles(const Settings& settings)
    : record_path_(settings.record_path),
      snapshot_path_(settings.snapshot_path),
      snapshot_form_(settings.snapshot_form) {
  if (!record_path_.empty()) recorder_ = std::make_unique<Recorder>();
}

// Defined here because the header only forward-declares Recorder, and unique_ptr needs the
// complete type to delete it.
EndFiles::~EndFiles() = default;

void EndFiles::FramePresented(const ShownScreen& shown, std::chrono::microseconds pace_time) {
  if (!recorder_) return;
  // Graphics goes first: the text pointer can still be set while a picture is shown.
  if (shown.graphics != nullptr) {
    recorder_->AddGraphics(*shown.graphics, pace_time);
  } else if (shown.text != nullptr) {
    recorder_->AddText(*shown.text, pace_time);
  }
}

void EndFiles::Write(const machine::Pc& pc, const ShownScreen& shown,
                     std::chrono::microseconds pace_now) {
  WriteRecording(shown, pace_now);
  WriteSnapshot(pc);
}

void EndFiles::WriteRecording(const ShownScreen& shown, std::chrono::microseconds pace_now) {
  if (!recorder_) return;
  // A run that presented nothing records the display as it stands.
  if (recorder_->frame_count() == 0) FramePresented(shown, pace_now);
  std::string why;
  if (!recorder_->Write(record_path_, &why) && problem_.empty()) {
    problem_ = "MIRVAL_RECORD=" + record_path_ + ": the recording could not be written: " + why;
  }
  // Frames presented after this are ignored, and a second Write makes only the snapshot.
  recorder_.reset();
}

void EndFiles::WriteSnapshot(const machine::Pc& pc) {
  if (snapshot_form_ == SnapshotForm::kNone) return;
  std::string why;
  bool written = false;
  // A graphics screen becomes a PNG even when the form asked for is text.
  if (const machine::GraphicsScreen* graphics = pc.graphics_screen()) {
    written = WriteGraphicsPng(*graphics, snapshot_path_, &why);
  } else if (snapshot_form_ == SnapshotForm::kPng) {
    written = WriteTextPng(pc.text_screen(), snapshot_path_, &why);
  } else {
    written = WriteTextFile(pc.text_screen(), snapshot_path_, &why);
  }
  if (!written && problem_.empty()) {
    problem_ = "MIRVAL_SNAPSHOT=" + snapshot_path_ + ": the snapshot could not be written: " + why;
  }
}

}  // namespace host
