// VisualizationWidget: the control as a Qt widget of its own, with Qt properties and signals,
// for code, Qt Designer (.ui files) and uic alike.
#pragma once

#include <ZembraFunctions/host/cxx_standard.h>
#include <ZembraFunctions/push_macros.h>

#include <QColor>
#include <QPoint>
#include <QSize>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <span>

#include <ZembraFunctions/export.h>

#include <ZembraFunctions/analysis/analyser.h>
#include <ZembraFunctions/host/qt6/qt.h>
#include <ZembraFunctions/visualization/visualization.h>

namespace ZembraFunctions::host::qt {

namespace detail {
class Face;
}

/// A QWidget that owns a Visualization and shows it through a ControlWidget child filling
/// it, with the control's settings as Qt properties (each with a NOTIFY signal) and its events
/// as signals. It makes what a widget placed by Designer or uic needs itself: the control
/// (already ticking), and the Qt message loop when none exists (kept while any widget or
/// Qt Quick item that made it lives; see MessageLoop for what it runs). A program that makes
/// its own MessageLoop makes it before the first widget, and keeps it while any widget lives.
///
/// Feeding: attachAnalyser connects an analysis::Analyser of the caller's to the control;
/// makeAnalyser makes one the widget owns, for a sample rate and channel count, into which
/// the audio thread pushes PCM (push, or analyser()->Push). A control passed in may feed
/// itself instead, as a Visualization's derived class does.
///
/// The band count is shared by every control in the process: a change through bandCount on
/// any widget or item notifies every one of them at once; a pick from any control's menu
/// notifies them right after the pick's event is done (for a control shown by a plain
/// ControlWidget, at the next frame of any VisualizationWidget or item that shows).
///
/// Values a property does not take (a band count the menu does not offer, an invalid
/// QColor, an unknown view or scale) are refused with a qWarning and change nothing; no
/// setter throws. Signals are emitted on the widget's thread; their slots may delete the
/// widget, as any handler of the control's events may.
///
/// grab() and render() give the frame the screen shows (the last one painted).
///
/// Lifetime: a plain QWidget, owned by its parent or whoever made it. Destroying it ends the
/// analyser's connection, then destroys the control. An attached analyser may be destroyed
/// first: its connection then ends and analyser() is null.
class ZF_EXPORT VisualizationWidget : public QWidget {
  Q_OBJECT
  /// The view shown.
  Q_PROPERTY(View view READ view WRITE setView NOTIFY viewChanged)
  /// The band count of every control in the process.
  Q_PROPERTY(int bandCount READ bandCount WRITE setBandCount NOTIFY bandCountChanged)
  /// The colour of the bars' tops, the peak lines and the scope's dots.
  Q_PROPERTY(QColor foregroundColor READ foregroundColor WRITE setForegroundColor NOTIFY foregroundColorChanged)
  /// What each frame is cleared to.
  Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY backgroundColorChanged)
  /// How the spectrum spreads over frequency.
  Q_PROPERTY(FrequencyScale frequencyScale READ frequencyScale WRITE setFrequencyScale NOTIFY frequencyScaleChanged)

 public:
  /// The view shown (Visualization::VisualizationTypes). Unscoped, so that `.ui` files name a
  /// value either way (VisualizationWidget::Scope or VisualizationWidget::View::Scope) and
  /// uic's code compiles.
  enum View : std::int32_t {
    Spectrum = 0,  ///< Spectrum bars with sinking peak lines.
    Scope = 1,     ///< Both channels' samples as dots.
    Nothing = 2,   ///< An empty area.
  };
  Q_ENUM(View)
  /// How the spectrum spreads over frequency (analysis::FrequencyScale).
  enum FrequencyScale : std::int32_t {
    Log = 0,     ///< From 20 Hz up, each bin the same ratio of frequencies wide.
    Linear = 1,  ///< From 0 Hz up, each bin the same number of hertz wide.
  };
  Q_ENUM(FrequencyScale)

  /// A widget with a spectrum control of its own, ticking. Throws std::runtime_error without
  /// a QApplication, std::logic_error when a message loop of another backend runs.
  explicit VisualizationWidget(QWidget* parent = nullptr);
  /// The same, showing control (a Visualization or a derived class, which starts its own
  /// ticks with Start). Throws std::invalid_argument for a null or disposed control.
  explicit VisualizationWidget(std::unique_ptr<Visualization> control, QWidget* parent = nullptr);
  ~VisualizationWidget() override;
  VisualizationWidget(const VisualizationWidget&) = delete;
  VisualizationWidget& operator=(const VisualizationWidget&) = delete;

  /// The control shown; null once it was disposed.
  Visualization* control() const;
  /// The child that shows it.
  ControlWidget* controlWidget() const;

  /// The view shown.
  View view() const;
  /// Sets the view, as many left clicks would; viewChanged follows.
  void setView(View view);
  /// The band count every control in the process shows.
  int bandCount() const;
  /// Sets the band count of every control, as the menu does: 8, 16, 32, 64, 128, 256 or 512.
  void setBandCount(int bands);
  /// The colour of the bars' tops, the peak lines and the scope's dots (the gradient runs
  /// from it into the background).
  ///@{
  QColor foregroundColor() const;
  void setForegroundColor(const QColor& color);
  ///@}
  /// What each frame is cleared to.
  ///@{
  QColor backgroundColor() const;
  void setBackgroundColor(const QColor& color);
  ///@}
  /// The analyser's scale while one is attached; otherwise the scale the next analyser that
  /// makeAnalyser makes starts with (Log at first). A change made on the analyser itself is
  /// read here but not notified.
  ///@{
  FrequencyScale frequencyScale() const;
  void setFrequencyScale(FrequencyScale scale);
  ///@}

  /// Feeds the control from analyser until detachAnalyser, another analyser, or the
  /// destruction of either; frequencyScale then reads the analyser's scale. Ends an analyser
  /// the widget owned. Throws std::logic_error once the control was disposed.
  void attachAnalyser(analysis::Analyser& analyser);
  /// Makes an analyser the widget owns, for audio at sample_rate Hz with channels interleaved
  /// channels, at frequencyScale, and attaches it. Throws std::invalid_argument as
  /// analysis::Analyser does, leaving the widget as it was, and std::logic_error once the
  /// control was disposed.
  analysis::Analyser& makeAnalyser(int sample_rate, int channels);
  /// Ends the feeding (and frees an analyser the widget owned).
  void detachAnalyser();
  /// The analyser attached, or null.
  analysis::Analyser* analyser() const;
  /// Audio thread: pushes interleaved samples into the analyser the widget owns (see
  /// analysis::Analyser::Push); nothing without one. The analyser lives until
  /// detachAnalyser, the next makeAnalyser or attachAnalyser, or the widget's destruction:
  /// stop pushing before any of them.
  void push(std::span<const float> samples) noexcept;
  void push(std::span<const std::int16_t> samples) noexcept;  ///< See push(std::span<const float>).

  /// Wide enough for every band at the same width (a multiple of bandCount near 320), 100 high.
  QSize sizeHint() const override;
  /// 16 x 16: a spectrum of 16 one-pixel bands.
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  /// The view changed: a property write, or a left click (the control's DrawModeChanged).
  void viewChanged(ZembraFunctions::host::qt::VisualizationWidget::View view);
  /// The band count changed, from any widget, item or control's menu.
  void bandCountChanged(int bands);
  /// The foreground colour changed.
  void foregroundColorChanged(const QColor& color);
  /// The background colour changed.
  void backgroundColorChanged(const QColor& color);
  /// The frequency scale changed: a property write, or an analyser attached on another scale.
  void frequencyScaleChanged(ZembraFunctions::host::qt::VisualizationWidget::FrequencyScale scale);
  /// A click (press and release of one button inside), at logical pixels of the widget;
  /// after the control handled it, so a left click's viewChanged comes first.
  void clicked(Qt::MouseButton button, QPoint position);
  /// The control took the widget's new size (in logical pixels); the next frame has it.
  void sizeChanged(QSize size);

 protected:
  /// The ControlWidget child follows the widget's size.
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct State;
  VisualizationWidget(std::unique_ptr<Visualization> control, bool make, QWidget* parent);

  std::unique_ptr<State> d_;
};

}  // namespace ZembraFunctions::host::qt

#include <ZembraFunctions/pop_macros.h>
