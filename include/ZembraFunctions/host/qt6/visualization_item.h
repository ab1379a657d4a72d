// VisualizationItem: the control as a Qt Quick item, `Visualization` in the QML module
// ZembraFunctions (import ZembraFunctions), with the properties and signals of
// VisualizationWidget.
#pragma once

#include <ZembraFunctions/host/cxx_standard.h>
#include <ZembraFunctions/push_macros.h>

#include <QColor>
#include <QPoint>
#include <QQuickPaintedItem>
#include <QSize>

#include <cstdint>
#include <memory>
#include <span>

#include <ZembraFunctions/export.h>

#include <ZembraFunctions/analysis/analyser.h>
#include <ZembraFunctions/visualization/visualization.h>

class QMenu;

namespace ZembraFunctions::host::qt {

/// A Qt Quick item that owns a ticking spectrum control and draws its frames: each frame is
/// painted with the control's Cairo graphics on the user-interface thread (the control's
/// events and handlers never run on the scene graph's thread), at the window's device pixel
/// ratio, and handed to the scene graph. Properties, signals, the shared band count, refused
/// values and analysers are as VisualizationWidget's (see there); a right click shows the
/// band menu as a QMenu.
///
/// It needs a QApplication (the menu is a widget): under a QGuiApplication it warns once,
/// shows nothing and takes no clicks. It runs on the Qt message loop, made when none exists.
/// No control event is raised inside a Qt event handler: clicks and frames are raised from
/// the event loop right after, so any handler or slot may delete the item.
///
/// Lifetime: owned by QML (or its parent item); destroying it ends the analyser's
/// connection, then destroys the control.
class ZF_EXPORT VisualizationItem : public QQuickPaintedItem {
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
  /// The view shown, as VisualizationWidget::View (Visualization.Spectrum in QML).
  enum View : std::int32_t {
    Spectrum = 0,  ///< Spectrum bars with sinking peak lines.
    Scope = 1,     ///< Both channels' samples as dots.
    Nothing = 2,   ///< An empty area.
  };
  Q_ENUM(View)
  /// How the spectrum spreads over frequency, as VisualizationWidget::FrequencyScale.
  enum FrequencyScale : std::int32_t {
    Log = 0,     ///< From 20 Hz up, each bin the same ratio of frequencies wide.
    Linear = 1,  ///< From 0 Hz up, each bin the same number of hertz wide.
  };
  Q_ENUM(FrequencyScale)

  /// An item with a ticking spectrum control, its implicit size the natural size
  /// VisualizationWidget::sizeHint gives. Never throws: without a QApplication it warns.
  explicit VisualizationItem(QQuickItem* parent = nullptr);
  ~VisualizationItem() override;
  VisualizationItem(const VisualizationItem&) = delete;
  VisualizationItem& operator=(const VisualizationItem&) = delete;

  /// The control drawn; null without a QApplication or once it was disposed.
  Visualization* control() const;
  /// The menu a right click popped up, while it is showing; null otherwise.
  QMenu* openMenu() const;

  /// The properties, as VisualizationWidget's.
  ///@{
  View view() const;
  void setView(View view);
  int bandCount() const;
  void setBandCount(int bands);
  QColor foregroundColor() const;
  void setForegroundColor(const QColor& color);
  QColor backgroundColor() const;
  void setBackgroundColor(const QColor& color);
  FrequencyScale frequencyScale() const;
  void setFrequencyScale(FrequencyScale scale);
  ///@}

  /// The analyser, as VisualizationWidget's; without a QApplication, attachAnalyser and
  /// makeAnalyser throw std::logic_error.
  ///@{
  void attachAnalyser(analysis::Analyser& analyser);
  analysis::Analyser& makeAnalyser(int sample_rate, int channels);
  void detachAnalyser();
  analysis::Analyser* analyser() const;
  void push(std::span<const float> samples) noexcept;
  void push(std::span<const std::int16_t> samples) noexcept;
  ///@}

  /// Draws the last frame painted.
  void paint(QPainter* painter) override;

 Q_SIGNALS:
  /// The NOTIFY signals, as VisualizationWidget's: a left click changes the view too.
  ///@{
  void viewChanged(ZembraFunctions::host::qt::VisualizationItem::View view);
  void bandCountChanged(int bands);
  void foregroundColorChanged(const QColor& color);
  void backgroundColorChanged(const QColor& color);
  void frequencyScaleChanged(ZembraFunctions::host::qt::VisualizationItem::FrequencyScale scale);
  ///@}
  /// A click, at logical pixels of the item, after the control handled it.
  void clicked(Qt::MouseButton button, QPoint position);
  /// The control took the item's new size; the next frame has it.
  void sizeChanged(QSize size);

 protected:
  /// The control follows the item's size, in logical pixels.
  void geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) override;
  /// Shown again, or in another window: a new frame.
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  /// A press and release of one button inside the item is a click.
  ///@{
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  ///@}

 private:
  struct State;
  std::unique_ptr<State> d_;
};

}  // namespace ZembraFunctions::host::qt

#include <ZembraFunctions/pop_macros.h>
