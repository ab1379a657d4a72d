// The headless backend's Driver for the backends' tables: the control painted by the loop,
// clicked and picked from through the loop's calls, on the loop's virtual clock. It has no
// windows, so the cases about them are skipped.
#pragma once

#include <gtest/gtest.h>

#include <ZembraFunctions/host/cairo_graphics.h>
#include <ZembraFunctions/host/headless.h>

#include <memory>
#include <optional>

#include "backends/driver.h"

namespace ZembraFunctions::testing {

// How the toolkit "draws again" a control, which headless is the program asking: a Render,
// a pass of pending repaints, or a paint on a Graphics of the caller's.
enum class PaintPath { Render, PendingRepaints, CallersGraphics };

class HeadlessDriver : public ::testing::Test, public backends::Driver {
 public:
  std::string Name() const override { return "headless"; }
  bool HasWindows() const override { return false; }
  bool HasRun() const override { return false; }
  bool Has(backends::Ending ending) const override {
    return ending == backends::Ending::Dispose || ending == backends::Ending::DestroyControl;
  }
  bool Has(backends::Hiding) const override { return false; }
  bool RedrawPaints() const override { return path_ != PaintPath::PendingRepaints; }

  // Steps of 10 ms on the virtual clock, each with a pass of pending repaints.
  bool Serve(std::chrono::milliseconds time, const Done& done) override {
    for (std::chrono::milliseconds served{0}; loop_ && served < time && !done(); served += std::chrono::milliseconds(10)) {
      loop_->AdvanceClock(10);
      loop_->RunPendingRepaints();
    }
    return done();
  }
  void Run() override {}
  void Quit() override {}
  void DropLoop() override { loop_.reset(); }
  void MakeLoop() override { loop_ = std::make_unique<host::headless::MessageLoop>(); }

  // The control at the size given, to be painted by the next pass.
  void Show(host::UserControl& control, int width, int height, int) override {
    shown_ = &control;
    watch_.emplace(control);
    control.Width(width);
    control.Height(height);
    control.Invalidate();
  }
  void Close() override {
    if (loop_) loop_->CloseMenu();
    shown_ = nullptr;
    watch_.reset();
  }
  const void* Widget() const override { return Shown() ? shown_ : nullptr; }
  std::optional<Rgb> BlankColour() override { return std::nullopt; }
  void TryWidget(host::UserControl&) override {}
  void Resize(int, int) override {}
  void Redraw() override {
    if (!Shown() || !loop_) return;
    switch (path_) {
      case PaintPath::Render:
        loop_->Render(*shown_);
        break;
      case PaintPath::PendingRepaints:
        break;
      case PaintPath::CallersGraphics: {
        host::Image image(shown_->Width(), shown_->Height());
        host::CairoGraphics graphics(image);
        loop_->Paint(*shown_, graphics);
        break;
      }
    }
  }
  void Destroy(backends::Ending) override {}
  void Hide(backends::Hiding) override {}
  void Reveal(backends::Hiding) override {}

  void Click(int x, int y, host::MouseButtons button) override {
    if (Shown() && loop_) loop_->Click(*shown_, button, x, y);
  }
  void Drag(int, int, int, int) override {}

  bool MenuIsOpen() override { return loop_ && loop_->OpenMenu(); }
  // The menu itself: headless shows nothing else.
  std::vector<backends::ShownItem> MenuItems() override {
    std::vector<backends::ShownItem> items;
    if (MenuIsOpen())
      for (const auto& item : loop_->OpenMenu()->MenuItems()) items.push_back({item->Text(), item->Checked(), true});
    return items;
  }
  std::optional<std::pair<int, int>> MenuOffset() override { return std::nullopt; }
  std::optional<std::vector<bool>> MarksShown(Screenshot&) override { return std::nullopt; }
  int MenuReach() const override { return 0; }
  void PickMenuItem(std::size_t index) override {
    if (MenuIsOpen()) loop_->PickMenuItem(index);
  }

  // The frame last presented.
  backends::Shown Look() override {
    backends::Shown shown;
    const host::Image* frame = Shown() && loop_ ? loop_->Presented(*shown_) : nullptr;
    if (!frame) return shown;
    shown.shot.width = frame->Width();
    shown.shot.height = frame->Height();
    for (int y = 0; y < frame->Height(); ++y)
      for (int x = 0; x < frame->Width(); ++x) {
        const host::Color c = frame->Pixel(x, y);
        shown.shot.rgb.insert(shown.shot.rgb.end(), {c.R, c.G, c.B});
      }
    return shown;
  }

 protected:
  void PaintBy(PaintPath path) { path_ = path; }

 private:
  bool Shown() const { return watch_ && *watch_; }

  std::unique_ptr<host::headless::MessageLoop> loop_ = std::make_unique<host::headless::MessageLoop>();
  host::UserControl* shown_ = nullptr;
  std::optional<host::ControlWatch> watch_;
  PaintPath path_ = PaintPath::PendingRepaints;
};

}  // namespace ZembraFunctions::testing
