// Visualization: a control that shows the sound playing as a spectrum analyser,
// an oscilloscope, or nothing. A left click steps through the views; a right click
// offers the number of spectrum bands. Before each frame it raises the update event
// of its view, and the host answers by handing it arrays, from a derived class.
#pragma once

#include <ZembraFunctions/host/cxx_standard.h>
#include <ZembraFunctions/push_macros.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <ZembraFunctions/host/toolkit.h>
#include <ZembraFunctions/export.h>

namespace ZembraFunctions {

/// Everything runs on the user-interface thread, except subscribing to and
/// unsubscribing from the three events, which may happen on any thread. A handler of any
/// of its events, its menu's or its paint may dispose or destroy the control: the painter
/// and the backends stop touching it at once.
class ZF_EXPORT Visualization : public host::UserControl {
 public:
  /// The view shown.
  enum class VisualizationTypes : std::int32_t {
    SPECTRUM = 0,  ///< Spectrum bars with sinking peak lines.
    SCOPE = 1,     ///< Both channels' samples as dots.
    NOTHING = 2,   ///< An empty area.
  };

  /// A handler of SpectrumUpdateRequired and ScopeUpdateRequired.
  using UpdateHandler = host::Delegate<void()>;
  /// A handler of DrawModeChanged, given the mode then current.
  using DrawModeChangedHandler = host::Delegate<void(VisualizationTypes)>;

  /// The bins of each spectrum UpdateSpectrumData takes.
  static constexpr int SPECTRUM_BINS = 512;

  /// Raised at the start of every spectrum frame; answer with UpdateSpectrumData.
  host::Event<Visualization> SpectrumUpdateRequired;
  /// Raised at the start of every scope frame; answer with UpdateScopeData.
  host::Event<Visualization> ScopeUpdateRequired;
  /// Raised after every left click, with the mode then current.
  host::Event<Visualization, VisualizationTypes> DrawModeChanged;

  /// The stored mode. Writing it directly keeps the brush, pen and painter as they are;
  /// only the property sets the mode up.
  VisualizationTypes _VisualizationType = VisualizationTypes::SPECTRUM;

  /// A spectrum view.
  Visualization();
  /// A control in that view, set up for the default size and colour.
  explicit Visualization(VisualizationTypes DrawMode);
  ~Visualization() override;

  using host::UserControl::Dispose;

  /// Lets a class that does not derive from the control hand it its arrays: a library that
  /// feeds controls it does not own (an analyser connected to one) derives from Feeder and
  /// calls these, which do just what the control's own protected members do.
  class Feeder {
   protected:
    /// The control's UpdateSpectrumData.
    static void UpdateSpectrumData(Visualization& control, std::span<const float> left_data,
                                   std::span<const float> right_data) {
      control.UpdateSpectrumData(left_data, right_data);
    }
    /// The control's UpdateScopeData.
    static void UpdateScopeData(Visualization& control, std::span<const float> left_data,
                                std::span<const float> right_data) {
      control.UpdateScopeData(left_data, right_data);
    }
    /// The band count every control in the process shows.
    static std::int32_t SpectrumBands() { return Visualization::SpectrumBands(); }
    /// Sets the band count as the menu does; throws std::invalid_argument as SpectrumBands does.
    static void SpectrumBands(std::int32_t bands) { Visualization::SpectrumBands(bands); }
  };

  /// The mode.
  VisualizationTypes VisualizationType() const { return _VisualizationType; }
  /// Stores the mode and builds its brush, pen and painter from the size and ForeColor
  /// the control has now; the view changes at the next repaint.
  void VisualizationType(VisualizationTypes value);

 protected:
  /// A painter of one view.
  using VisualizationHandler = host::Delegate<void(host::PaintEventArgs&)>;

  /// Lets derived classes raise the control's events.
  template <typename... Args, typename... Values>
  static void Raise(const host::Event<Visualization, Args...>& event, Values&&... values) {
    event.Raise(std::forward<Values>(values)...);
  }

  /// Starts a new 100 ms timer that requests a repaint and lowers the peak markers.
  /// Each call starts one more; all of them stop when the control is disposed or destroyed.
  void Start();

  /// Takes both channels' 512-bin linear magnitude spectra (1.0 is full scale).
  /// Throws std::out_of_range for a shorter array, after the bins before it were written.
  void UpdateSpectrumData(std::span<const float> left_data, std::span<const float> right_data);

  /// Takes one sample per pixel column for each channel, between -1 and +1.
  /// Throws std::out_of_range for an array narrower than the control, after the
  /// columns before it were written; the rest of wave_data is then 0.
  void UpdateScopeData(std::span<const float> left_data, std::span<const float> right_data);

  void Dispose(bool disposing) override;

  /// Does what picking the menu's "N bands" item does: sets the band count of every control
  /// in the process, and nothing else. Throws std::invalid_argument for a count the menu does
  /// not offer (8, 16, 32, 64, 128, 256 or 512).
  static void SpectrumBands(std::int32_t bands);
  /// The band count every control in the process shows (128 at start).
  static std::int32_t SpectrumBands();

  /// Rows: 0 the bins, 1 the band levels, 2 the peak levels; levels are fractions of the height.
  std::array<std::array<float, SPECTRUM_BINS>, 3> spectrum_data{};

  /// Rows 0 (left) and 1 (right), one sample per pixel column; absent until the host
  /// first supplies samples.
  std::optional<std::array<std::vector<float>, 2>> wave_data;

 private:
  ZF_NO_EXPORT void SetDrawMode();
  ZF_NO_EXPORT void InitializeComponent();
  ZF_NO_EXPORT void InitializeBandMenu();

  ZF_NO_EXPORT void Visualization_Paint(host::UserControl& sender, host::PaintEventArgs& e);
  ZF_NO_EXPORT void Visualization_MouseClick(host::UserControl& sender, const host::MouseEventArgs& e);
  ZF_NO_EXPORT void PaintSpectrum(host::PaintEventArgs& e);
  ZF_NO_EXPORT void PaintScope(host::PaintEventArgs& e);
  ZF_NO_EXPORT void PaintNothing(host::PaintEventArgs& e);

  ZF_NO_EXPORT void UpdateSpectrumBands();
  ZF_NO_EXPORT void RefreshVisualization(host::Timer& sender, const host::EventArgs& e);

  ZF_NO_EXPORT void ContextMenu_Popup(host::ContextMenu& sender, const host::EventArgs& e);
  ZF_NO_EXPORT void ChangeSpectrumBands(host::MenuItem& sender, const host::EventArgs& e);

  VisualizationHandler PaintVisualization;
  std::unique_ptr<host::Brush> Brush;
  std::unique_ptr<host::Pen> Pen;
  std::unique_ptr<host::ContextMenu> band_menu_;
  std::vector<std::unique_ptr<host::Timer>> timers_;

  /// Shared by every control in the process; 8, 16, ..., 512.
  ZF_NO_EXPORT static std::int32_t SPECTRUM_BANDS;
};

}  // namespace ZembraFunctions

#include <ZembraFunctions/pop_macros.h>
