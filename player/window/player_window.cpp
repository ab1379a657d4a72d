// The window: title, size, the view packed inside with the axis beside it, what plays, keys,
// the end of the list, and closing.
#include "window/player_window.h"

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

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

// A GLib timeout for as long as it lives.
class Every {
 public:
  Every(guint milliseconds, std::function<void()> tick)
      : tick_(std::move(tick)), source_(g_timeout_add(milliseconds, &Every::Tick, this)) {}
  ~Every() { g_source_remove(source_); }
  Every(const Every&) = delete;
  Every& operator=(const Every&) = delete;

 private:
  static gboolean Tick(gpointer data) {
    static_cast<Every*>(data)->tick_();
    return G_SOURCE_CONTINUE;
  }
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
  Shell(SampleHistory& history, std::function<std::int64_t()> position, const Options& options, const ThemeColors& colors)
      : options_(options), view_(history, std::move(position), options.mode), control_(Prepare(view_, options, colors)),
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
                             G_CALLBACK(+[](gpointer data) { static_cast<gtk3::MessageLoop*>(data)->Quit(); }), &loop_);
  }

  PlayerVisualization& View() { return view_; }
  Window& Frame() { return window_; }
  Keys keys;

  // The spectrum's scale for audio at sample_rate: the one the user chose, or l since.
  void Rate(int sample_rate) {
    rate_ = sample_rate;
    view_.Scale(scale_, rate_);
    mapping_ = PlayerMapping(scale_, rate_);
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

  void Run() {
    gtk_widget_show_all(window_.get());
    ShowAxis(axis_shown_);
    view_.Start();
    loop_.Run();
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

  static gboolean OnKey(GtkWidget* window, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<Shell*>(data);
    const std::function<void()>* action = nullptr;
    try {
      switch (event->keyval) {
        case GDK_KEY_q:
        case GDK_KEY_Q:
        case GDK_KEY_Escape:
          gtk_widget_destroy(window);
          return TRUE;
        case GDK_KEY_space: action = &self->keys.pause; break;
        case GDK_KEY_n:
        case GDK_KEY_N: action = &self->keys.next; break;
        case GDK_KEY_p:
        case GDK_KEY_P: action = &self->keys.previous; break;
        default:
          if (!self->Setting(event->keyval)) return FALSE;
          break;
      }
      if (action && *action) (*action)();
      if (self->keys.changed) self->keys.changed();
    } catch (const std::exception& e) {
      Report(e.what());
    }
    return TRUE;
  }

  static gboolean OnDrawAxis(GtkWidget* area, cairo_t* cr, gpointer data) {
    auto* self = static_cast<Shell*>(data);
    const int width = self->view_.Width(), height = self->view_.Height();
    try {
      Axis& axis = self->TheAxis();
      if (area == self->bottom_) cairo_translate(cr, -axis.Left(), -height);
      // Only the spectrum has a frequency axis; the strips stay, so the view keeps its size.
      AxisMapping none;
      none.x_of = [](double, int, int) { return std::optional<double>(); };
      const bool spectrum = self->view_.VisualizationType() == Mode::SPECTRUM && self->mapping_.x_of;
      axis.Paint(cr, spectrum ? self->mapping_ : none, width, height, PlayerVisualization::BandCount(),
                        self->colors_.fore, self->colors_.back);
    } catch (const std::exception& e) {
      Report(e.what());
    }
    return TRUE;
  }

  const Options& options_;
  gtk3::MessageLoop loop_;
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

void RunWindow(Playlist& playlist, std::unique_ptr<AudioSource> first, const Options& options, const ThemeColors& colors) {
  SampleHistory history;
  std::unique_ptr<AudioSource> source;
  std::unique_ptr<Playback> playback;
  // After the end of the list nothing plays: the view reads silence at frame 0.
  Shell shell(history, [&] { return playback ? playback->Position() : 0; }, options, colors);
  bool silence_told = options.silent;
  std::optional<std::string> stopped;  // the read error told, for the title
  bool ended = false;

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
  auto play = [&](std::unique_ptr<AudioSource> next) {
    // The old sound stops before the history it fed starts over.
    playback.reset();
    history.Reset();
    source = std::move(next);
    ended = false;
    playback = std::make_unique<Playback>(*source, history, options.silent);
    if (!silence_told && !playback->SilentBecause().empty()) {
      Report(playback->SilentBecause() + "; playing silently on the wall clock");
      silence_told = true;
    }
    shell.Rate(source->SampleRate());
    stopped.reset();
    title();
  };
  // The end of the list: it plays again with --loop, the window closes with --quit-at-end,
  // and otherwise the view sinks into silence, its peaks falling, until n or p.
  auto end = [&] {
    if (options.quit_at_end) return shell.Frame().Close();
    if (options.loop) {
      if (auto again = playlist.First()) return play(std::move(again));
    }
    playback.reset();
    history.Reset();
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
      if (auto again = playlist.First()) play(std::move(again));
    } else if (auto next = playlist.Next()) {
      play(std::move(next));
    } else {
      end();
    }
  };
  shell.keys.previous = [&] {
    if (auto previous = ended ? playlist.Current() : playlist.Previous()) play(std::move(previous));
  };
  shell.keys.changed = title;

  play(std::move(first));
  // A read error is told once, in the form --render uses; the next file follows the end.
  const Every watch(100, [&] {
    shell.Watch();
    if (playback && !stopped && playback->Failure()) {
      Report(playback->Failure()->what());
      stopped = playback->Failure()->Reason();
    }
    if (playback && playback->Finished()) {
      if (auto next = playlist.Next())
        play(std::move(next));
      else
        end();
    }
    if (shell.Frame().get()) title();
  });
  shell.Run();
}

void RunCaptureWindow(AudioSource& capture, const Options& options, const ThemeColors& colors) {
  SampleHistory history;
  std::optional<Recorder> recorder;
  Shell shell(history, [&] { return recorder->Position(); }, options, colors);
  bool stop_told = false;
  auto title = [&] {
    std::string text = Printable(capture.Name()) + " - zembra-player";
    if (recorder->Paused()) text += " - paused";
    if (stop_told) text += " - stopped: " + Printable(recorder->StoppedBecause());
    shell.Frame().Title(text + shell.Changes());
  };
  recorder.emplace(capture, history);
  shell.Rate(capture.SampleRate());
  shell.keys.pause = [&] {
    recorder->Pause(!recorder->Paused());
    title();
  };
  shell.keys.changed = title;
  title();
  const Every watch(100, [&] {
    shell.Watch();
    if (!stop_told && recorder->Stopped() && !recorder->StoppedBecause().empty()) {
      Report(recorder->StoppedBecause());
      stop_told = true;
    }
    title();
  });
  shell.Run();
}

}  // namespace ZembraFunctions::player
