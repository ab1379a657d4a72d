// The window: title, size, the view packed inside with the axis beside it, what plays, keys,
// the end of the list, and closing.
#include "window/player_window.h"

#include <gtk/gtk.h>

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <ZembraFunctions/host/gtk3/gtk3.h>
#include "axis/axis.h"
#include "desktop/capture.h"
#include "command/messages.h"
#include "desktop/playback.h"
#include "desktop/system_theme.h"
#include "analysis/player_visualization.h"
#include "analysis/sample_history.h"

namespace ZembraFunctions::player {
namespace {

namespace gtk3 = ZembraFunctions::host::gtk3;
using Mode = ZembraFunctions::Visualization::VisualizationTypes;

// Destroys the window on the way out unless it was closed already.
class Window {
 public:
  Window() : window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
    g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  }
  ~Window() {
    if (window_) {
      g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
      gtk_widget_destroy(window_);
    }
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  GtkWidget* get() const { return window_; }

  void Title(const std::string& title) {
    if (window_ && title != title_) gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
    title_ = title;
  }
  // Closes it, which ends the message loop.
  void Close() {
    if (window_) gtk_widget_destroy(window_);
  }

 private:
  GtkWidget* window_;
  std::string title_;
};

// What the window's own GTK and GLib callbacks throw: the first ends the loop and is
// rethrown once it has returned, as the backend does with its handlers', so nothing
// unwinds through GTK's frames.
class CallbackErrors {
 public:
  explicit CallbackErrors(gtk3::MessageLoop& loop) : loop_(loop) {}

  template <typename F>
  void Run(F&& callback) noexcept {
    try {
      callback();
    } catch (...) {
      if (!first_) first_ = std::current_exception();
      loop_.Quit();
    }
  }

  void RethrowFirst() {
    if (std::exception_ptr error = std::exchange(first_, nullptr)) std::rethrow_exception(error);
  }

 private:
  gtk3::MessageLoop& loop_;
  std::exception_ptr first_;
};

// A GLib timeout for as long as it lives; what the tick throws goes to errors.
class Every {
 public:
  Every(CallbackErrors& errors, guint milliseconds, std::function<void()> tick)
      : errors_(errors), tick_(std::move(tick)), source_(g_timeout_add(milliseconds, &Every::Tick, this)) {}
  ~Every() { g_source_remove(source_); }
  Every(const Every&) = delete;
  Every& operator=(const Every&) = delete;

 private:
  static gboolean Tick(gpointer data) noexcept {
    auto* self = static_cast<Every*>(data);
    self->errors_.Run(self->tick_);
    return G_SOURCE_CONTINUE;
  }
  CallbackErrors& errors_;
  std::function<void()> tick_;
  guint source_;
};

// The keys the window answers that depend on what plays.
struct Keys {
  std::function<void()> pause, next, previous;
  std::function<void()> changed;  // after any key, for the title
};

// The next theme for t: dark, plain, system, dark, ...
Theme NextTheme(Theme theme) {
  switch (theme) {
    case Theme::Dark: return Theme::Plain;
    case Theme::Plain: return Theme::System;
    case Theme::System: break;
  }
  return Theme::Dark;
}

const char* ThemeName(Theme theme) {
  switch (theme) {
    case Theme::Dark: return "dark";
    case Theme::Plain: return "plain";
    case Theme::System: break;
  }
  return "system";
}

// The parts both kinds of window share: the view in its widget with the axis beside it, the
// window, the keys for the view's settings, and what the title tells of them.
class Shell {
 public:
  Shell(analysis::Analyser& analyser, const Options& options, const ThemeColors& colors)
      : options_(options), analyser_(analyser), view_(analyser, options.mode), control_(Prepare(view_, options, colors)),
        refit_([this](ZembraFunctions::host::UserControl&) { view_.Fit(view_.Width(), view_.Height()); }),
        colors_(colors), theme_(options.theme), scale_(options.scale), axis_shown_(options.axis) {
    control_.SizeChanged += refit_;
    gtk_window_set_default_size(GTK_WINDOW(window_.get()), options.width, options.height);
    // The view with the level scale at its left and the frequency axis below.
    GtkWidget* grid = gtk_grid_new();
    gtk_widget_set_hexpand(control_.Widget(), TRUE);
    gtk_widget_set_vexpand(control_.Widget(), TRUE);
    left_ = gtk_drawing_area_new();
    bottom_ = gtk_drawing_area_new();
    gtk_grid_attach(GTK_GRID(grid), left_, 0, 0, 1, 2);
    gtk_grid_attach(GTK_GRID(grid), control_.Widget(), 1, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), bottom_, 1, 1, 1, 1);
    g_signal_connect(left_, "draw", G_CALLBACK(&Shell::OnDrawAxis), this);
    g_signal_connect(bottom_, "draw", G_CALLBACK(&Shell::OnDrawAxis), this);
    gtk_widget_set_no_show_all(left_, TRUE);
    gtk_widget_set_no_show_all(bottom_, TRUE);
    gtk_container_add(GTK_CONTAINER(window_.get()), grid);
    g_signal_connect(window_.get(), "key-press-event", G_CALLBACK(&Shell::OnKey), this);
    g_signal_connect_swapped(window_.get(), "destroy",
                             G_CALLBACK(+[](gpointer data) noexcept { static_cast<gtk3::MessageLoop*>(data)->Quit(); }),
                             &loop_);
  }

  PlayerVisualization& View() { return view_; }
  Window& Frame() { return window_; }
  CallbackErrors& Errors() { return errors_; }
  Keys keys;

  // The axis's mapping for audio at sample_rate on the scale the user chose (or l since).
  // Throws std::invalid_argument for a rate the analysis does not take, and then changes
  // nothing; the analyser takes the rate itself once the sound before it has stopped.
  void Rate(int sample_rate) {
    mapping_ = PlayerMapping(scale_, sample_rate);
    rate_ = sample_rate;
    Redraw();
  }

  // What the title adds for the settings changed since the start: " - 64 bands, scope".
  std::string Changes() const {
    std::string changes;
    const auto add = [&](const std::string& what) { changes += (changes.empty() ? " - " : ", ") + what; };
    if (PlayerVisualization::BandCount() != options_.bands) add(std::to_string(PlayerVisualization::BandCount()) + " bands");
    if (view_.VisualizationType() != options_.mode)
      add(view_.VisualizationType() == Mode::SPECTRUM ? "spectrum" : view_.VisualizationType() == Mode::SCOPE ? "scope" : "no view");
    if (scale_ != options_.scale) add(scale_ == FrequencyScale::Log ? "log scale" : "linear scale");
    if (theme_ != options_.theme) add(std::string(ThemeName(theme_)) + " theme");
    if (axis_shown_ != options_.axis) add(axis_shown_ ? "axis" : "no axis");
    return changes;
  }

  // Redraws the axis when what it shows changed (bands picked from the menu, a click
  // on the view).
  void Watch() {
    const int bands = PlayerVisualization::BandCount();
    const Mode mode = view_.VisualizationType();
    if (bands != drawn_bands_ || mode != drawn_mode_) Redraw();
    drawn_bands_ = bands;
    drawn_mode_ = mode;
  }

  // Shows the window until it is closed; rethrows what a callback threw.
  void Run() {
    gtk_widget_show_all(window_.get());
    ShowAxis(axis_shown_);
    view_.Start();
    loop_.Run();
    errors_.RethrowFirst();
  }

 private:
  static PlayerVisualization& Prepare(PlayerVisualization& view, const Options& options, const ThemeColors& colors) {
    view.Colors(colors.fore, colors.back);
    view.Bands(options.bands);
    return view;
  }

  // Pango and its fonts are loaded (some 2 MB) only once the axis is first shown.
  Axis& TheAxis() {
    if (!axis_) {
      axis_.emplace();
      gtk_widget_set_size_request(left_, axis_->Left(), -1);
      gtk_widget_set_size_request(bottom_, -1, axis_->Bottom());
    }
    return *axis_;
  }

  void ShowAxis(bool shown) {
    if (shown) TheAxis();
    axis_shown_ = shown;
    gtk_widget_set_visible(left_, shown);
    gtk_widget_set_visible(bottom_, shown);
  }

  void Redraw() {
    gtk_widget_queue_draw(left_);
    gtk_widget_queue_draw(bottom_);
  }

  // The keys for the view's settings; false for a key that is not one of them.
  bool Setting(guint key) {
    switch (key) {
      case GDK_KEY_plus:
      case GDK_KEY_equal:
      case GDK_KEY_KP_Add:
        view_.Bands(std::min(PlayerVisualization::BandCount() * 2, 512));
        break;
      case GDK_KEY_minus:
      case GDK_KEY_KP_Subtract:
        view_.Bands(std::max(PlayerVisualization::BandCount() / 2, 8));
        break;
      case GDK_KEY_v:
        view_.VisualizationType(view_.VisualizationType() == Mode::SPECTRUM ? Mode::SCOPE
                                : view_.VisualizationType() == Mode::SCOPE  ? Mode::NOTHING
                                                                            : Mode::SPECTRUM);
        break;
      case GDK_KEY_l:
        scale_ = scale_ == FrequencyScale::Log ? FrequencyScale::Linear : FrequencyScale::Log;
        analyser_.Scale(scale_);
        if (rate_ > 0) Rate(rate_);
        break;
      case GDK_KEY_t: {
        theme_ = NextTheme(theme_);
        colors_ = theme_ == Theme::System ? SystemColors() : FixedColors(theme_);
        if (options_.fore) colors_.fore = *options_.fore;
        if (options_.back) colors_.back = *options_.back;
        view_.Colors(colors_.fore, colors_.back);
        Redraw();
        break;
      }
      case GDK_KEY_a: ShowAxis(!axis_shown_); break;
      default: return false;
    }
    Watch();
    return true;
  }

  // False for a key the window does not answer.
  bool Key(GtkWidget* window, guint key) {
    const std::function<void()>* action = nullptr;
    switch (key) {
      case GDK_KEY_q:
      case GDK_KEY_Q:
      case GDK_KEY_Escape:
        gtk_widget_destroy(window);
        return true;
      case GDK_KEY_space: action = &keys.pause; break;
      case GDK_KEY_n:
      case GDK_KEY_N: action = &keys.next; break;
      case GDK_KEY_p:
      case GDK_KEY_P: action = &keys.previous; break;
      default:
        if (!Setting(key)) return false;
        break;
    }
    if (action && *action) (*action)();
    if (keys.changed) keys.changed();
    return true;
  }

  static gboolean OnKey(GtkWidget* window, GdkEventKey* event, gpointer data) noexcept {
    auto* self = static_cast<Shell*>(data);
    bool answered = true;
    self->errors_.Run([&] { answered = self->Key(window, event->keyval); });
    return answered;
  }

  static gboolean OnDrawAxis(GtkWidget* area, cairo_t* cr, gpointer data) noexcept {
    auto* self = static_cast<Shell*>(data);
    const int width = self->view_.Width(), height = self->view_.Height();
    self->errors_.Run([&] {
      Axis& axis = self->TheAxis();
      if (area == self->bottom_) cairo_translate(cr, -axis.Left(), -height);
      // Only the spectrum has a frequency axis; the strips stay, so the view keeps its size.
      AxisMapping none;
      none.x_of = [](double, int, int) { return std::optional<double>(); };
      const bool spectrum = self->view_.VisualizationType() == Mode::SPECTRUM && self->mapping_.x_of;
      axis.Paint(cr, spectrum ? self->mapping_ : none, width, height, PlayerVisualization::BandCount(),
                        self->colors_.fore, self->colors_.back);
    });
    return TRUE;
  }

  const Options& options_;
  analysis::Analyser& analyser_;
  gtk3::MessageLoop loop_;
  CallbackErrors errors_{loop_};
  PlayerVisualization view_;
  gtk3::ControlWidget control_;
  ZembraFunctions::host::Delegate<void(ZembraFunctions::host::UserControl&)> refit_;
  Window window_;
  GtkWidget* left_ = nullptr;    // the level scale, the window's
  GtkWidget* bottom_ = nullptr;  // the frequency axis, the window's
  std::optional<Axis> axis_;
  AxisMapping mapping_;
  ThemeColors colors_;
  Theme theme_;
  FrequencyScale scale_;
  bool axis_shown_;
  int rate_ = 0;
  int drawn_bands_ = 0;
  Mode drawn_mode_ = Mode::SPECTRUM;
};

}  // namespace

std::optional<int> RunWindow(Playlist& playlist, const Options& options, const ThemeColors& colors) {
  std::unique_ptr<AudioSource> source;
  std::unique_ptr<Playback> playback;
  // Each file reformats the analyser as the history starts over. After the end of the list
  // nothing plays: the view reads silence at frame 0.
  analysis::Analyser analyser(44100, 2, options.scale, [&] { return playback ? playback->Position() : 0; });
  SampleHistory history(std::size_t{1} << 17, &analyser);
  Shell shell(analyser, options, colors);
  bool silence_told = options.silent;
  std::optional<std::string> stopped;  // the read error told, for the title
  bool ended = false;
  int ended_early = 0;

  // The view is set up for a file as it opens, before the sound before it stops: a file
  // the view cannot show is skipped, and what plays plays on.
  const Playlist::Ready ready = [&](AudioSource& next) { shell.Rate(next.SampleRate()); };
  std::unique_ptr<AudioSource> first = playlist.Next(ready);
  if (!first) return std::nullopt;

  auto title = [&] {
    std::string text;
    if (ended && playlist.Size() > 1) {
      text = "end of the list - zembra-player - n plays it from the start, p the last file again";
    } else {
      text = Printable(source->Name());
      if (playlist.Size() > 1)
        text += " (" + std::to_string(playlist.Index() + 1) + " of " + std::to_string(playlist.Size()) + ")";
      text += " - zembra-player";
      if (playback && playback->Paused()) text += " - paused";
      if (stopped) text += " - stopped: " + Printable(*stopped);
      if (ended) text += " - ended; n or p plays it again";
    }
    shell.Frame().Title(text + shell.Changes());
  };
  // The sound server is reached in the background: why there is no sound is told once,
  // whenever it is known.
  auto tell_silence = [&] {
    if (silence_told) return;
    if (const std::string why = playback->SilentBecause(); !why.empty()) {
      Report(why + "; playing silently on the wall clock");
      silence_told = true;
    }
  };
  auto play = [&](std::unique_ptr<AudioSource> next) {
    // The old sound stops before the history it fed, and the analyser, start over (the
    // ready hook has checked that the analysis takes the file's rate).
    playback.reset();
    history.Reset();
    analyser.Reformat(next->SampleRate(), 2);
    source = std::move(next);
    ended = false;
    playback = std::make_unique<Playback>(*source, history, options.silent);
    tell_silence();
    stopped.reset();
    title();
  };
  // The end of the list: it plays again with --loop, the window closes with --quit-at-end,
  // and otherwise the view sinks into silence, its peaks falling, until n or p.
  auto end = [&] {
    if (options.quit_at_end) return shell.Frame().Close();
    if (options.loop) {
      if (auto again = playlist.First(ready)) return play(std::move(again));
    }
    playback.reset();
    history.Reset();
    analyser.Reformat(analyser.SampleRate(), 2);
    ended = true;
    title();
  };
  shell.keys.pause = [&] {
    if (!playback) return;
    playback->Pause(!playback->Paused());
    title();
  };
  shell.keys.next = [&] {
    if (ended) {
      if (auto again = playlist.First(ready)) play(std::move(again));
    } else if (auto next = playlist.Next(ready)) {
      play(std::move(next));
    } else {
      end();
    }
  };
  shell.keys.previous = [&] {
    if (auto previous = ended ? playlist.Current(ready) : playlist.Previous(ready)) play(std::move(previous));
  };
  shell.keys.changed = title;

  play(std::move(first));
  // A read error is told once, in the form --render uses; the next file follows the end.
  const Every watch(shell.Errors(), 100, [&] {
    shell.Watch();
    if (playback) tell_silence();
    if (playback && !stopped && playback->Failure()) {
      Report(playback->Failure()->what());
      stopped = playback->Failure()->Reason();
      ++ended_early;
    }
    if (playback && playback->Finished()) {
      if (auto next = playlist.Next(ready))
        play(std::move(next));
      else
        end();
    }
    if (shell.Frame().get()) title();
  });
  shell.Run();
  return ended_early;
}

int RunCaptureWindow(LiveCapture& capture, const Options& options, const ThemeColors& colors) {
  // With no position source the newest frame recorded is the one shown.
  analysis::Analyser analyser = MakeAnalyser(capture.Name(), capture.SampleRate(), options.scale);
  Shell shell(analyser, options, colors);
  bool stop_told = false;
  auto title = [&] {
    std::string text = Printable(capture.Name()) + " - zembra-player";
    if (capture.Paused()) text += " - paused";
    if (stop_told) text += " - stopped: " + Printable(capture.StoppedBecause());
    shell.Frame().Title(text + shell.Changes());
  };
  try {
    shell.Rate(capture.SampleRate());
  } catch (const std::exception& e) {
    throw AudioError("capture", e.what());
  }
  const LiveCapture::Tap tap(capture, analyser);
  shell.keys.pause = [&] {
    capture.Pause(!capture.Paused());
    title();
  };
  shell.keys.changed = title;
  title();
  const Every watch(shell.Errors(), 100, [&] {
    shell.Watch();
    if (!stop_told && !capture.StoppedBecause().empty()) {
      Report("capture: " + capture.StoppedBecause());
      stop_told = true;
    }
    title();
  });
  shell.Run();
  return stop_told ? 1 : 0;
}

}  // namespace ZembraFunctions::player
