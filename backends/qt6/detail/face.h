// What the Qt faces of the control (VisualizationWidget, the Qt Quick item) share: the loop
// they make when none runs, the control they own and its events, the property values with
// their checks, the analyser, and the band count that every face is told of. Exported for
// the Qt Quick library of the package only; not installed.
#pragma once

#include <QColor>
#include <QObject>
#include <QSize>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <ZembraFunctions/analysis/analyser.h>
#include <ZembraFunctions/export.h>
#include <ZembraFunctions/host/event.h>
#include <ZembraFunctions/host/event_args.h>
#include <ZembraFunctions/visualization/visualization.h>

namespace ZembraFunctions::host::qt {
class MessageLoop;
}

namespace ZembraFunctions::host::qt::detail {

/// The band count of every control in the process, and the one signal every face follows.
/// User-interface thread only.
class ZF_EXPORT Bands final : public QObject, private Visualization::Feeder {
  Q_OBJECT

 public:
  static Bands& Instance();

  static int Value() { return Visualization::Feeder::SpectrumBands(); }
  /// Whether the menu offers that count.
  static bool Offered(int bands);
  /// Sets an offered count and tells every face at once; false for any other.
  bool Set(int bands);
  /// Tells every face if the count changed since they were last told.
  void Check();
  /// The same, from the event loop right after, when the count has changed (a menu's pick
  /// seen while its event is still being raised, or a frame that finds it changed).
  void CheckSoon();

 Q_SIGNALS:
  void Changed(int bands);

 private:
  Bands();
  int told_;
  bool queued_ = false;
};

class ZF_EXPORT Face {
 public:
  /// What a face hears from the control; each call may delete the face.
  class Listener {
   public:
    virtual void ViewChangedByClick() = 0;
    virtual void Clicked(Qt::MouseButton button, int x, int y) = 0;

   protected:
    ~Listener() = default;
  };

  /// Takes control, or makes a ticking spectrum control when it is null and make is set.
  /// Needs a QApplication; uses the current qt::MessageLoop or makes one shared by the faces.
  /// Throws std::runtime_error, std::logic_error (another backend's loop) or
  /// std::invalid_argument (a disposed control, or null without make).
  Face(Listener& listener, std::unique_ptr<Visualization> control, bool make);
  ~Face();
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  /// The control; null once disposed.
  Visualization* Control() const;

  // Each setter returns whether the value changed; a refused value gives a qWarning naming
  // who (the face's class) and the property, and changes nothing.
  int View() const;
  bool SetView(int view, const char* who);
  QColor Foreground() const;
  bool SetForeground(const QColor& color, const char* who);
  QColor Background() const;
  bool SetBackground(const QColor& color, const char* who);
  bool SetBands(int bands, const char* who);
  int Scale() const;
  bool SetScale(int scale, const char* who);

  /// The control's brush follows its new size; call after the size changed.
  void Refit();
  /// The frame to repaint.
  void Invalidate();

  /// Feeds the control from analyser; returns whether the scale property changed with it
  /// (it reads the analyser's). Throws std::logic_error once the control was disposed.
  bool Attach(analysis::Analyser& analyser);
  /// An analyser of the face's own at the scale property, attached; throws as Analyser's
  /// constructor does (leaving everything as it was), or as Attach.
  analysis::Analyser& Make(int sample_rate, int channels);
  void Detach();
  analysis::Analyser* Analyser() const;
  void Push(std::span<const float> samples) noexcept;
  void Push(std::span<const std::int16_t> samples) noexcept;

  /// The natural size for the band count now.
  static QSize NaturalSize();

 private:
  void OnDrawModeChanged(Visualization::VisualizationTypes);
  void OnClick(UserControl&, const MouseEventArgs& e);
  void OnPaint(UserControl&, PaintEventArgs&);
  void OnPick(MenuItem&, const EventArgs&);
  void Rebuild();

  Listener& listener_;
  // First in, last out: the control and its timers go before the loop they run on.
  std::shared_ptr<MessageLoop> loop_;
  std::unique_ptr<Visualization> control_;
  std::vector<Subscription> subscriptions_;
  std::unique_ptr<analysis::Analyser> owned_;
  analysis::Analyser* attached_ = nullptr;
  analysis::Connection link_;
  int scale_ = 0;
};

}  // namespace ZembraFunctions::host::qt::detail
